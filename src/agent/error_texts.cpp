/*
 * Turns raw failure material (JSON error values, standard-error output, exit statuses) into one
 * readable text. For an ended app server, the standard error is searched from its last line
 * upwards, and an error found there replaces the general description; otherwise the reason, the
 * status and a bounded tail are joined. The functions keep no state and return strings of their
 * own, so results do not depend on the input staying alive.
 */
#include "agent/error_texts.h"

#include <vector>

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

constexpr std::string_view kCompactFailure = "Failed to run pre-sampling compact";
// Counted in characters, not bytes.
constexpr std::size_t kStderrTailChars = 2000;

// `substr` stops at the text's end, so a text shorter than the prefix compares unequal instead of
// failing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<std::string> non_blank_trimmed(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto text = base::trim_unicode(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// The error one standard-error line names, or nothing.
std::optional<std::string> stderr_line_error(std::string_view line) {
  line = base::trim_unicode(line);
  if (line.empty()) return std::nullopt;
  std::string_view kept;
  // The 7 and the 6 below are the marker lengths with their spaces. "T1 ERROR codex_core::client:
  // boom" leaves "codex_core::client: boom", and the module step then leaves "boom".
  if (auto at = line.find(" ERROR "); at != std::string_view::npos) {
    kept = base::trim_unicode(line.substr(at + 7));
  } else if (starts_with(line, "ERROR ")) {
    // These two failures count even without an ERROR marker, and the second in any letter case.
    kept = base::trim_unicode(line.substr(6));
  } else if (line.find(kCompactFailure) != std::string_view::npos ||
             base::ascii_lowercase(line).find("stream disconnected") != std::string::npos) {
    kept = line;
  } else {
    return std::nullopt;
  }
  // A module path written before the message ("codex_core::client: ...").
  if (auto colon = kept.find(": "); colon != std::string_view::npos) {
    // Cut only when the part before the colon looks like a module, so "stream disconnected: retry"
    // stays whole.
    auto module = kept.substr(0, colon);
    if (module.find("::") != std::string_view::npos || starts_with(module, "codex_")) {
      kept = base::trim_unicode(kept.substr(colon + 2));
    }
  }
  if (kept.empty()) return std::nullopt;
  if (kept.find(kCompactFailure) != std::string_view::npos) {
    return std::string(kCompactFailedText);
  }
  return std::string(kept);
}

std::string exit_status_text(const std::optional<ExitStatus>& status) {
  if (!status) return "unknown";
  if (!status->exited) return fmt::format("signal: {}", status->code);
  // A code with its top bit set reads better in hexadecimal: -1 becomes 0xffffffff, while 1 stays
  // "exit code: 1".
  const auto code = static_cast<std::uint32_t>(status->code);
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", status->code);
}

std::string stderr_tail(const std::optional<std::string>& stderr_text) {
  if (!stderr_text) return "empty";
  auto trimmed = base::trim_unicode(*stderr_text);
  if (trimmed.empty()) return "empty";
  // With 2,500 characters, the first 500 become `head`, whose size in bytes is then dropped.
  // Cutting by characters keeps multi-byte ones whole.
  const std::size_t count = base::char_count(trimmed);
  if (count <= kStderrTailChars) return std::string(trimmed);
  // Skip the leading characters so that exactly the last 2,000 remain.
  auto head = base::truncate_chars(trimmed, count - kStderrTailChars);
  return "..." + std::string(trimmed.substr(head.size()));
}

}  // namespace

std::string model_error_text(std::string_view text) {
  auto trimmed = base::trim_unicode(text);
  if (trimmed.empty()) return std::string(kModelErrorWord);
  // Avoids putting the lead before a text that already starts with the word.
  if (starts_with(trimmed, kModelErrorWord)) return std::string(trimmed);
  return std::string(kModelErrorLead) + std::string(trimmed);
}

// A blank or non-string field counts as absent. With "a" and "b" the result is "a: b"; with
// neither it is nothing.
std::optional<std::string> codex_error_text(const Json& value) {
  if (value.is_string()) return non_blank_trimmed(value);
  if (!value.is_object()) return std::nullopt;
  std::optional<std::string> message;
  std::optional<std::string> details;
  if (auto it = value.find("message"); it != value.end()) message = non_blank_trimmed(*it);
  if (auto it = value.find("additionalDetails"); it != value.end()) details = non_blank_trimmed(*it);
  if (message && details) return *message + ": " + *details;
  if (message) return message;
  return details;
}

std::optional<std::string> extract_stderr_error(std::string_view stderr_text) {
  std::vector<std::string_view> lines;
  // `<=` lets a text that ends in a line break yield one last empty line, which the search skips.
  // The views point into the argument.
  for (std::size_t from = 0; from <= stderr_text.size();) {
    const std::size_t lf = stderr_text.find('\n', from);
    auto line = stderr_text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    from = lf + 1;
  }
  // From the end, so the latest error wins over earlier ones.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (auto found = stderr_line_error(*it)) return found;
  }
  return std::nullopt;
}

std::string describe_app_server_exit(std::string_view reason, const std::optional<ExitStatus>& status,
                                     const std::optional<std::string>& stderr_text) {
  // When an error is found, the reason and the exit status are left out.
  if (stderr_text) {
    if (auto found = extract_stderr_error(*stderr_text)) return model_error_text(*found);
  }
  return fmt::format("{}{}{}{}{}", reason, kExitStatusField, exit_status_text(status), kStderrTailField,
                     stderr_tail(stderr_text));
}

bool is_payload_too_large(std::string_view error) {
  const std::string lower = base::ascii_lowercase(error);
  auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  // 413 alone could be any number, so it counts only together with the phrase: "413 Payload Too
  // Large" matches, "413 tokens" does not.
  return (has("413") && has("payload too large")) || has("request entity too large") || has("content too large");
}

}  // namespace mirevak::agent
