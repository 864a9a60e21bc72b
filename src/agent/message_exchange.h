#pragma once
// Reading the Codex child's messages: each line is parsed, accounted into
// the turn's output state, published as an event, and, for a server request
// of a known kind, answered at once. Responses are matched to the request
// that awaits them; everything else read meanwhile is handled the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/agent_refusals.h"
#include "agent/agent_types.h"
#include "agent/codex_channel.h"
#include "agent/turn_output.h"
#include "base/async/timer.h"
#include "base/error.h"
#include "base/time.h"

namespace mirevak::agent {

// What the reader works on for the length of one session.
struct CodexReaderContext {
  CodexChannel& channel;
  CodexTurnOutputState& state;
  const EventSink& sink;
  std::optional<std::string>& turn_id;
  CancelReceiver& cancel;
  std::optional<std::string> conversation_id;  // trimmed, non-blank
  std::uint64_t& peer_events;                  // events the child sent, counted
  const base::Clock& clock;
  base::Sleeper& sleeper;  // the start-up deadline
};

// How long the child may take to answer each start-up request (initialize,
// thread/start, thread/resume). A child that says nothing by then is not
// coming up; the turn fails instead of staying "starting".
inline constexpr std::chrono::seconds kStartupReplyDeadline{20};

// Reads and handles exactly one message and answers it.
asio::awaitable<Result<Json>> codex_stdout_reader(CodexReaderContext& context);

// Reads until the response with this id; its error member fails the wait.
asio::awaitable<Result<Json>> await_codex_response(CodexReaderContext& context, std::int64_t id);

// await_codex_response for a start-up request: fails with
// kNoStartupReplyText followed by the method when the answer has not come by
// kStartupReplyDeadline.
asio::awaitable<Result<Json>> await_startup_response(CodexReaderContext& context, std::int64_t id,
                                                     std::string_view method);

// The error of a response (a null "error" counts), as a model error text.
std::optional<std::string> codex_response_error(const Json& response);

// Builds the event of a message with a text "method" and publishes it to the
// sink; answers whether it did. Other messages are ignored.
bool publish_codex_event(const Json& message, const std::optional<std::string>& conversation_id, const EventSink& sink,
                         const base::Clock& clock);

}  // namespace mirevak::agent
