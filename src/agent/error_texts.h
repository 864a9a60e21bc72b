#pragma once
// The texts of agent failures: errors the agent reports, errors found in the
// Codex child's standard error, and the message of a child whose output
// ended before its turn did.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/agent_refusals.h"
#include "base/json.h"

namespace mirevak::agent {

// The agent's refusal to resume a thread another app-server holds (one
// writer per thread).
inline constexpr std::string_view kActiveWriterText = "already has an active writer";

// Trimmed; "大模型报错" for a blank text; a text that already begins with
// the prefix stays; anything else gets "大模型报错：" in front.
std::string model_error_text(std::string_view text);

// The text of an agent error value: a string trimmed; an object's
// "message" and "additionalDetails" (strings, trimmed, non-blank) as
// "message: details" or whichever one is there; nothing otherwise.
std::optional<std::string> codex_error_text(const Json& value);

// The error a line of the child's standard error names, looked for from
// the last line to the first; nothing when no line qualifies.
std::optional<std::string> extract_stderr_error(std::string_view stderr_text);

// The child's exit status as the message shows it.
struct ExitStatus {
  bool exited = true;  // false: ended by a signal
  int code = 0;        // the exit code, or the signal number
};

// The message of a reader that ended with `reason` because the child's
// output closed: a recognised standard-error error as a model error, else
// "{reason}，exit_status={status}，stderr_tail={tail}".
std::string describe_app_server_exit(std::string_view reason, const std::optional<ExitStatus>& status,
                                     const std::optional<std::string>& stderr_text);

// "413" together with "payload too large", or "request entity too large",
// or "content too large", ASCII letter case ignored.
bool is_payload_too_large(std::string_view error);

}  // namespace mirevak::agent
