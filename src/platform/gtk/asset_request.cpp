/*
 * Turns the text of a request into a path and a span of bytes by string and number work alone,
 * without touching a file. The caller brings the file's size, so the file has to be measured
 * before its range can be worked out. A range that cannot be read falls back to the whole file,
 * while a readable one that starts past the end is unsatisfiable.
 */
#include "platform/gtk/asset_request.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

namespace mirevak::platform {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal number made of digits only; none when empty or out of range.
std::optional<std::uint64_t> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Both ends are inclusive, hence the + 1: 0 to 99 is 100 bytes. Needs start <= last, or the
// subtraction wraps.
ByteSpan part(std::uint64_t start, std::uint64_t last, std::uint64_t max_length) {
  return {ByteSpan::Kind::Part, start, std::min(last - start + 1, max_length)};
}

}  // namespace

std::optional<std::string> asset_path_from_url(std::string_view url, std::string_view host_name) {
  // Escapes stay in the parsed path so that they are decoded once, below: %2541 becomes %41, not
  // A.
  g_autoptr(GUri) uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> path;
  const char* host = g_uri_get_host(uri);
  const std::string raw = g_uri_get_path(uri);
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri), "asset") == 0 && host &&
      g_ascii_strcasecmp(host, std::string(host_name).c_str()) == 0 && raw.size() > 1 && raw.front() == '/') {
    // An encoded NUL makes the decoder answer nothing.
    g_autofree char* decoded = g_uri_unescape_string(raw.c_str() + 1, nullptr);
    if (decoded) {
      path = decoded;
      // Skipping the first slash took the root from "/home/a.png", while "/%2Fhome" still carries
      // its own.
      if (path->front() != '/') path->insert(path->begin(), '/');
    }
  }
  return path;
}

ByteSpan byte_span_for(std::optional<std::string_view> range_header, std::uint64_t size, std::uint64_t max_length) {
  const ByteSpan whole{ByteSpan::Kind::Whole, 0, size};
  if (!range_header) return whole;
  std::string_view range = trim(*range_header);
  constexpr std::string_view unit = "bytes=";
  if (range.size() < unit.size() || g_ascii_strncasecmp(range.data(), unit.data(), unit.size()) != 0) return whole;
  range = trim(range.substr(unit.size()));
  const auto dash = range.find('-');
  if (range.find(',') != std::string_view::npos || dash == std::string_view::npos) return whole;
  const std::string_view first_text = trim(range.substr(0, dash));
  const std::string_view last_text = trim(range.substr(dash + 1));
  const ByteSpan unsatisfiable{ByteSpan::Kind::Unsatisfiable, 0, 0};

  if (first_text.empty()) {  // the last N bytes
    auto suffix = parse_decimal(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // A suffix longer than the file means all of it: "bytes=-500" of 200 bytes starts at 0.
    const std::uint64_t n = std::min(*suffix, size);
    return part(size - n, size - 1, max_length);
  }
  auto first = parse_decimal(first_text);
  if (!first) return whole;
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = parse_decimal(last_text);
    if (!last || *last < *first) return whole;
  }
  // An empty file always ends here, so size - 1 below cannot wrap.
  if (*first >= size) return unsatisfiable;
  // "bytes=100-" of 1000 bytes with a max_length of 300 runs to 999, then is cut to 100-399.
  return part(*first, std::min(last.value_or(size - 1), size - 1), max_length);
}

std::string content_range(const ByteSpan& span, std::uint64_t size) {
  if (span.kind == ByteSpan::Kind::Unsatisfiable) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(span.start) + "-" + std::to_string(span.start + span.length - 1) + "/" +
         std::to_string(size);
}

}  // namespace mirevak::platform
