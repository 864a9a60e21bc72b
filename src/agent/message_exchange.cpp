/*
 * Reads the child's output message by message and matches responses to requests by id.
 * await_startup_response races await_codex_response against a timer; that in turn loops over
 * codex_stdout_reader, which handles one message and may write an answer to the child before
 * returning it. All of them work on the same context, so the turn state, turn id and event count
 * also take in what arrives ahead of the awaited response.
 */
#include "agent/message_exchange.h"

#include <asio/experimental/awaitable_operators.hpp>

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "agent/error_texts.h"
#include "agent/server_requests.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

bool has_text_method(const Json& message) {
  if (!message.is_object()) return false;
  auto it = message.find("method");
  return it != message.end() && it->is_string();
}

bool id_equals(const Json& message, std::int64_t id) {
  auto it = message.find("id");
  if (it == message.end()) return false;
  // Unsigned numbers are tested first because they count as integers too. The sign check keeps a
  // huge id from matching a negative one: 18446744073709551615 would equal -1 after the cast. An
  // id sent as a string does not match.
  if (it->is_number_unsigned()) return id >= 0 && it->get<std::uint64_t>() == static_cast<std::uint64_t>(id);
  if (it->is_number_integer()) return it->get<std::int64_t>() == id;
  return false;
}

}  // namespace

bool publish_codex_event(const Json& message, const std::optional<std::string>& conversation_id, const EventSink& sink,
                         const base::Clock& clock) {
  if (!has_text_method(message)) return false;
  CodexAppServerEvent event;
  event.method = message.at("method").get<std::string>();
  if (auto params = message.find("params"); params != message.end()) event.params = *params;
  if (auto id = message.find("id"); id != message.end()) event.requestId = *id;
  event.receivedAt = base::unix_millis(clock.now());
  if (conversation_id) {
    auto trimmed = base::trim_unicode(*conversation_id);
    if (!trimmed.empty()) event.conversationId = std::string(trimmed);
  }
  // Without a sink the answer is still true, so the reader counts the event all the same.
  if (sink) sink(event);
  return true;
}

asio::awaitable<Result<Json>> codex_stdout_reader(CodexReaderContext& context) {
  auto line = co_await context.channel.read_line(context.cancel);
  if (!line) co_return fail(std::move(line.error()));
  if (!base::is_valid_utf8(*line)) {
    co_return fail(AppError::message(std::string(kStdoutNotUtf8Text)));
  }
  const std::string trimmed(base::trim_unicode(*line));
  auto parsed = json::parse(trimmed);
  if (!parsed) {
    co_return fail(AppError::message(
        fmt::format("{}: {}: {}", kOutputJsonFailedText, parsed.error().text(), base::peer_excerpt(trimmed))));
  }
  Json message = std::move(*parsed);
  if (message.is_object() && message.contains("method")) {
    handle_codex_notification(context.state, message);
    capture_codex_turn_id(context.turn_id, message);
    if (publish_codex_event(message, context.conversation_id, context.sink, context.clock)) ++context.peer_events;
    if (auto answer = resolve_codex_server_request(message)) {
      const Json& id = message.at("id");
      // The answer goes out before the resolved event is published, so a failed write ends the
      // read without announcing an answer. That event is made here, not sent by the child, and so
      // is not added to peer_events.
      auto written = co_await context.channel.write_line(server_request_answer_line(id, *answer));
      if (!written) co_return fail(std::move(written.error()));
      Json resolved{{"method", kServerRequestAutoResolvedMethod}, {"params", auto_resolved_params(message, *answer)}};
      publish_codex_event(resolved, context.conversation_id, context.sink, context.clock);
    }
  } else {
    capture_codex_turn_id(context.turn_id, message);
  }
  co_return message;
}

asio::awaitable<Result<Json>> await_codex_response(CodexReaderContext& context, std::int64_t id) {
  for (;;) {
    auto message = co_await codex_stdout_reader(context);
    if (!message) co_return fail(std::move(message.error()));
    // Skipping loses nothing: the reader has already accounted for and published whatever needed
    // it.
    if (!message->is_object() || !id_equals(*message, id)) continue;
    if (message->contains("method")) continue;  // a server request that reuses the id
    if (auto error = codex_response_error(*message)) co_return fail(AppError::message(std::move(*error)));
    co_return std::move(*message);
  }
}

asio::awaitable<Result<Json>> await_startup_response(CodexReaderContext& context, std::int64_t id,
                                                     std::string_view method) {
  using namespace asio::experimental::awaitable_operators;
  auto answer = await_codex_response(context, id);
  auto deadline = context.sleeper.sleep(kStartupReplyDeadline);
  // Whichever side finishes first cancels the other. A read error arrives as an ordinary result,
  // so it also wins the race and is returned at once. The one timer spans the whole wait; other
  // messages arriving meanwhile do not extend it.
  auto outcome = co_await (std::move(answer) || std::move(deadline));
  if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
  co_return fail(AppError::refused(kNoStartupReplyText, fmt::format("{} {}", kNoStartupReplyText, method)));
}

std::optional<std::string> codex_response_error(const Json& response) {
  if (!response.is_object()) return std::nullopt;
  auto it = response.find("error");
  if (it == response.end()) return std::nullopt;
  auto text = codex_error_text(*it);
  // An error without usable text is shown as its JSON, so a null "error" gives the prefix followed
  // by "null".
  return model_error_text(text ? *text : json::dump_compact(*it));
}

}  // namespace mirevak::agent
