#pragma once
// Turns are non-interactive: every server request of a kind the client
// knows is answered at once from a fixed table (approvals are declined,
// never granted); a request of any other kind gets no answer.

#include <optional>
#include <string>
#include <variant>

#include "base/json.h"

namespace mirevak::agent {

struct ServerRequestResult {
  Json value;
};
struct ServerRequestError {
  std::string message;
};
using ServerRequestAnswer = std::variant<ServerRequestResult, ServerRequestError>;

// The answer for a message that is an object with a string "method" and an
// "id"; nothing for any other message and for methods outside the table
// (compared byte for byte).
std::optional<ServerRequestAnswer> resolve_codex_server_request(const Json& message);

// The line written back: {"id", "result"} or {"id", "error": {"code": -32603, "message"}}.
Json server_request_answer_line(const Json& id, const ServerRequestAnswer& answer);

// The params of the synthetic "mirevak/codex/serverRequestAutoResolved" event.
Json auto_resolved_params(const Json& request, const ServerRequestAnswer& answer);

}  // namespace mirevak::agent
