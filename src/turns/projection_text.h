#pragma once
// Small text rules of the turn projection: reading members of the agent's
// loosely shaped parameters, message ids, creation times, diff summaries and
// the cuts of long texts. None of them fails: a member of the wrong JSON
// type counts as missing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace mirevak::turns {

// Member `key` of `value` when it is an object that has it, else nullptr.
const Json* member(const Json& value, std::string_view key);
// The member as text when it is a JSON string, else the empty text.
std::string text_member(const Json& value, std::string_view key);
// The member when it is an object, else nullptr.
const Json* object_member(const Json& value, std::string_view key);
// The first non-empty text of the list, or empty.
std::string first_non_empty(std::initializer_list<std::string_view> texts);
// The non-empty texts joined by the separator.
std::string join_non_empty(std::initializer_list<std::string_view> texts, std::string_view separator);

// Keeps ASCII letters, digits, "_" and "-"; every run of other characters
// becomes one "-"; "-" at both ends is removed.
std::string sanitize_id_part(std::string_view text);

// Unix milliseconds as "YYYY-MM-DDTHH:MM:SS.mmmZ"; nothing outside the years
// 0001 to 9999.
std::optional<std::string> millis_to_rfc3339(std::int64_t millis);

struct DiffSummary {
  std::vector<std::string> files;  // first-seen order, no duplicates
  std::uint64_t addedLines = 0;
  std::uint64_t deletedLines = 0;
};

// The files and changed line counts of a unified diff.
DiffSummary summarize_diff(std::string_view text);
// " (+a -d)", or the empty text when both are 0.
std::string format_diff_stat(std::uint64_t added, std::uint64_t deleted);

// The longest tail of whole characters whose UTF-16 length is at most
// `units` (a character outside the Basic Multilingual Plane counts 2).
std::string tail_utf16_units(std::string_view text, std::size_t units);

// A JSON number as the writer prints it, a string as itself, else empty.
std::string json_id_text(const Json* value);
// A JSON string's text, any other value as compact JSON.
std::string json_value_to_text(const Json& value);

// The error text of a failed or cancelled turn: a trimmed non-empty string,
// or an object's "message" and "additionalDetails" ("{}: {}" when both).
std::optional<std::string> codex_error_message_text(const Json* error);

}  // namespace mirevak::turns
