/*
 * Runs one agent turn for a caller that waits for the answer, and stores finished agent messages
 * while the turn is still going. codex_chat_once registers a cancel signal, submits the request
 * with an event sink and hands a successful outcome to finish_chat_once. The sink first tries to
 * store the event's message and then passes the event on to the client. Message ids are built from
 * slugs of the event's own ids, so the same event in the same conversation yields the same message
 * id.
 */
#include "agent/chat_once.h"

#include <fmt/format.h>

#include "agent/error_texts.h"
#include "agent/log.h"
#include "agent/siphash.h"
#include "base/text.h"
#include "store/database.h"
#include "store/messages.h"

namespace mirevak::agent {

namespace {

// A missing key, a value that is not a string and blank text all come back as an empty string, so
// callers need a single empty() test.
std::string text_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return std::string(base::trim_unicode(it->get_ref<const std::string&>()));
}

// Unknown ids leave their key out instead of storing an empty string.
void put_ids(Json& object, const std::string& thread, const std::string& turn, const std::string& item) {
  if (!thread.empty()) object["codexThreadId"] = thread;
  if (!turn.empty()) object["codexTurnId"] = turn;
  if (!item.empty()) object["codexItemId"] = item;
}

}  // namespace

std::string slugify_text(std::string_view text, std::string_view fallback) {
  std::string out;
  // Character by character: a multi-byte character (or an ill-formed
  // sequence) becomes one "-", not one per byte.
  base::for_each_code_point(base::trim_unicode(text), [&out](const base::CodePoint& cp) {
    const char32_t c = cp.value;
    const bool keep =
        cp.valid && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_');
    out.push_back(keep ? static_cast<char>(c) : '-');
  });
  // Only ASCII is left, so cutting at a byte is cutting at a character.
  const auto first = out.find_first_not_of('-');
  // The fallback is returned as given, without being slugged or shortened.
  if (first == std::string::npos) return std::string(fallback);
  // The text " a/b é " has become "a-b--" by now and ends up as "a-b". The cut comes last, so a
  // text shortened to 80 characters may still end in "-".
  out = out.substr(first, out.find_last_not_of('-') - first + 1);
  if (out.size() > 80) out.resize(80);
  return out;
}

std::string completed_agent_message_id(std::string_view conversation_id, std::string_view turn_id,
                                       std::string_view item_id, std::string_view text) {
  std::string hashed(text);
  hashed.push_back(static_cast<char>(0xff));
  const std::string digest = fmt::format("{:x}", siphash13(hashed));
  // The hash of the text counts only when item_id has no usable character; messages without an
  // item id are then told apart by their text. With conversation "c1", no turn, no item and the
  // digest "ab12", the id is "codex-agent-completed-c1-turn-text-ab12".
  const std::string item = slugify_text(item_id, "text-" + slugify_text(digest, "hash"));
  return "codex-agent-completed-" + slugify_text(conversation_id, "conversation") + "-" +
         slugify_text(turn_id, "turn") + "-" + item;
}

void persist_completed_agent_message(const std::filesystem::path& config_dir,
                                     const std::optional<std::string>& conversation_id,
                                     const CodexAppServerEvent& event) {
  if (event.method != "item/completed" || !conversation_id) return;
  const std::string conversation(base::trim_unicode(*conversation_id));
  if (conversation.empty() || !event.params.is_object()) return;
  auto item_it = event.params.find("item");
  if (item_it == event.params.end() || !item_it->is_object()) return;
  const Json& item = *item_it;
  auto type = item.find("type");
  if (type == item.end() || *type != "agentMessage") return;
  const std::string text = text_member(item, "text");
  if (text.empty()) return;
  const std::string thread = text_member(event.params, "threadId");
  const std::string turn = text_member(event.params, "turnId");
  const std::string item_id = text_member(item, "id");

  const std::string id = completed_agent_message_id(conversation, turn, item_id, text);
  Json payload = Json::object();
  payload["text"] = text;
  put_ids(payload, thread, turn, item_id);
  Json metadata = Json::object();
  metadata["codexAppServer"] = true;
  put_ids(metadata, thread, turn, item_id);
  metadata["orchestratorEventType"] = "assistant.process";
  metadata["orchestratorEventPayload"] = std::move(payload);

  // The lambda gives MV_TRY a Status to return from, so a failure to open the database or to save
  // ends up in `stored` and is only logged, and the event still reaches the client.
  auto stored = [&]() -> Status {
    auto database = MV_TRY(store::database_at_default_path(config_dir));
    MV_TRY(store::save_message(database, id, conversation, "system", text, json::dump_compact(metadata)));
    return {};
  }();
  if (!stored) {
    agent_log()->warn(
        "[codex-diagnostic] persist completed agentMessage failed conversation_id={} message_id={} error={}",
        conversation, id, stored.error().display());
  }
}

Result<CodexChatOnceResult> finish_chat_once(const AgentTurnOutcome& outcome) {
  if (outcome.error) {
    const bool keep_text = !base::is_blank(outcome.assistantText) && is_payload_too_large(*outcome.error);
    if (!keep_text) return fail(AppError::message(*outcome.error));
  }
  CodexChatOnceResult result;
  result.assistantText = outcome.assistantText;
  result.threadId = outcome.threadId.value_or("");
  result.events = outcome.peerEventCount;
  return result;
}

asio::awaitable<Result<CodexChatOnceResult>> codex_chat_once(AgentClient& client, AgentTurnRequest request) {
  auto signal = std::make_shared<CancelSignal>(false);
  auto receiver = signal->subscribe();
  const std::uint64_t id = client.state().register_active_request(request.conversationId, signal);
  signal.reset();  // the registry holds the sending side until the chat ends

  const auto config_dir = client.environment().config_dir;
  // Copied before the request is moved into submit, because the sink still needs it.
  const std::optional<std::string> conversation_id = request.conversationId;
  // Holds the client by reference, so the client must outlive the run.
  EventSink sink = [&client, config_dir, conversation_id](const CodexAppServerEvent& event) {
    persist_completed_agent_message(config_dir, conversation_id, event);
    client.emit_app_server_event(event);
  };
  auto outcome = co_await client.submit(std::move(request), std::move(sink), {}, receiver);
  // Done before the outcome is examined, so that a failed submit also takes its request out of the
  // registry.
  client.state().unregister_active_request(id);
  if (!outcome) co_return fail(std::move(outcome.error()));
  co_return finish_chat_once(*outcome);
}

bool codex_cancel_active(AgentClient& client) {
  // The state says in the log how many it signalled.
  return client.state().cancel_active_requests() > 0;
}

}  // namespace mirevak::agent
