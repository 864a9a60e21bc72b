/*
 * Stateless text helpers that turn loosely typed JSON, times, diffs and long strings into display
 * text. The JSON readers share one lookup that yields nullptr for a non-object or an absent key,
 * so callers can chain them without checking types first. The pointers they return refer into the
 * caller's JSON, while texts are returned as copies. Time formatting splits milliseconds into a
 * day number and a remainder before deriving the calendar date. The diff summary makes a single
 * pass over the lines.
 */
#include "turns/projection_text.h"

#include <fmt/format.h>

#include "base/text.h"

namespace mirevak::turns {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  // Points into `value` itself, so the result lasts only while that JSON lives and is not changed.
  return it == value.end() ? nullptr : &*it;
}

std::string text_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

const Json* object_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m && m->is_object() ? m : nullptr;
}

std::string first_non_empty(std::initializer_list<std::string_view> texts) {
  for (auto t : texts)
    if (!t.empty()) return std::string(t);
  return {};
}

std::string join_non_empty(std::initializer_list<std::string_view> texts, std::string_view separator) {
  std::string out;
  for (auto t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) out += separator;
    out += t;
  }
  return out;
}

// "a/é b" gives "a-b", since slash, accented letter and space form one run. A dash in the input is
// a kept character and ends the run, so "a -b" gives "a--b". Text without any kept character
// except dashes gives an empty result, and different inputs can share one id part.
std::string sanitize_id_part(std::string_view text) {
  std::string out;
  bool in_run = false;
  for (char c : text) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (keep) {
      out += c;
      in_run = false;
    } else if (!in_run) {
      // Bytes of one non-ASCII character belong to the same run.
      out += '-';
      in_run = true;
    }
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Shifts the origin to 0000-03-01, so a leap day falls at the end of its counted year. Day 0
  // becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of the year, which comes
  // out as 1 January 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; 153 is the length of each five-month group from March, which
  // makes the division exact.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates towards zero, which would put times before 1970 on the wrong day. For
  // -1 ms the quotient 0 becomes -1, leaving 86399999 ms in the day: 1969-12-31T23:59:59.999Z.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::optional<std::string> millis_to_rfc3339(std::int64_t millis) {
  // 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
  constexpr std::int64_t kMin = -62135596800000LL;
  constexpr std::int64_t kEnd = 253402300800000LL;
  // Keeps the year within the four digits the format writes; the upper bound itself is excluded.
  if (millis < kMin || millis >= kEnd) return std::nullopt;
  const std::int64_t days = floor_div(millis, 86400000);
  const std::int64_t in_day = millis - days * 86400000;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  const auto ms = in_day % 1000;
  const auto secs = in_day / 1000;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", y, m, d, secs / 3600, (secs / 60) % 60, secs % 60,
                     ms);
}

namespace {

std::string strip_side_prefix(std::string_view path) {
  if (path.starts_with("a/") || path.starts_with("b/")) path.remove_prefix(2);
  return std::string(path);
}

void add_file(DiffSummary& summary, std::string path) {
  // "/dev/null" stands for the absent side of a created or deleted file and is no path to list.
  if (path.empty() || path == "/dev/null") return;
  for (const auto& f : summary.files)
    if (f == path) return;
  summary.files.push_back(std::move(path));
}

}  // namespace

DiffSummary summarize_diff(std::string_view text) {
  DiffSummary summary;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() > 12 && line.starts_with("diff --git a/")) {
      // The search starts after the 13 characters of the prefix. This header also names files that
      // have no "---" and "+++" lines, such as pure renames.
      auto b = line.find(" b/", 13);
      if (b != std::string_view::npos) {
        add_file(summary, strip_side_prefix(line.substr(b + 3)));
        continue;
      }
    }
    // Tested before the counting below, otherwise the two header lines would count as changes.
    // "--- a/x", "+++ b/x", "-old", "+new", "+more" gives one file "x", 2 added and 1 deleted.
    if (line.starts_with("+++ ") || line.starts_with("--- ")) {
      add_file(summary, strip_side_prefix(base::trim_unicode(line.substr(4))));
      continue;
    }
    if (line.front() == '+')
      ++summary.addedLines;
    else if (line.front() == '-')
      ++summary.deletedLines;
  }
  return summary;
}

std::string format_diff_stat(std::uint64_t added, std::uint64_t deleted) {
  if (added == 0 && deleted == 0) return {};
  return fmt::format(" (+{} -{})", added, deleted);
}

std::string tail_utf16_units(std::string_view text, std::size_t units) {
  // Walk the characters from the end, counting their UTF-16 length.
  std::vector<std::pair<std::size_t, std::size_t>> chars;  // offset, UTF-16 units
  base::for_each_code_point(
      text, [&](const base::CodePoint& cp) { chars.emplace_back(cp.offset, cp.value > 0xFFFF ? 2 : 1); });
  std::size_t total = 0;
  std::size_t start = text.size();
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    // Stops at the first character that does not fit, so the tail stays contiguous and no
    // surrogate pair is split. For "a😀b", 2 units give "b" and 3 give "😀b".
    if (total + it->second > units) break;
    total += it->second;
    start = it->first;
  }
  return std::string(text.substr(start));
}

std::string json_id_text(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  // The number 7 and the string "7" give the same text, so either form of an id matches the other.
  if (value->is_number()) return json::dump_compact(*value);
  return {};
}

std::string json_value_to_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return json::dump_compact(value);
}

std::optional<std::string> codex_error_message_text(const Json* error) {
  if (!error) return std::nullopt;
  if (error->is_string()) {
    auto t = base::trim_unicode(error->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  if (!error->is_object()) return std::nullopt;
  // Copies the trimmed text while the temporary from text_member still exists; a view kept beyond
  // this statement would dangle.
  auto trimmed = [&](std::string_view key) { return std::string(base::trim_unicode(text_member(*error, key))); };
  const auto message = trimmed("message");
  const auto details = trimmed("additionalDetails");
  if (message.empty() && details.empty()) return std::nullopt;
  // "Failed" with details "timeout" gives "Failed: timeout"; a lone part appears without the
  // separator.
  return join_non_empty({message, details}, ": ");
}

}  // namespace mirevak::turns
