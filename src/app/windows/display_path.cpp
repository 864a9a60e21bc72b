/*
 * Turns a dialog's entry into the text the page gets, by one of two routes. An entry that looks
 * like a URL must be a file URL and is decoded to its path; anything else goes through the
 * verbatim-prefix check, which hands back its input whenever one condition fails. Both routes end
 * in the same UTF-8 check.
 */
#include "app/windows/display_path.h"

#include <array>

#include "base/text.h"

namespace mirevak::app {

namespace {

constexpr std::string_view kVerbatimPrefix = "\\\\?\\";
constexpr std::size_t kMaxPathUnits = 260;
constexpr std::size_t kMaxComponentUnits = 255;

constexpr std::array<std::string_view, 22> kReservedNames = {
    "aux",  "nul",  "prn",  "con",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Windows limits count UTF-16 units, not bytes: a code point from U+10000 up takes a surrogate
// pair and counts 2, others 1.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  base::for_each_code_point(text, [&](const base::CodePoint& cp) { units += cp.value >= 0x10000 ? 2 : 1; });
  return units;
}

// Windows reserves device names whatever their extension, so only the part before the first dot or
// space is compared: "NUL.txt" gives "nul" and is reserved, "null.txt" is not.
bool is_reserved_name(std::string_view component) {
  const auto cut = component.find_first_of(". ");
  const std::string stem = base::ascii_lowercase(component.substr(0, cut));
  for (auto name : kReservedNames)
    if (stem == name) return true;
  return false;
}

bool is_plain_component(std::string_view c) {
  if (c.empty() || c == "." || c == "..") return false;
  if (utf16_units(c) > kMaxComponentUnits) return false;
  for (unsigned char ch : c) {
    if (ch < 0x20) return false;
    if (std::string_view("\"*/:<>?\\|").find(static_cast<char>(ch)) != std::string_view::npos) return false;
  }
  // Ordinary Windows path handling strips trailing dots and spaces, so without the prefix such a
  // name would reach another file.
  if (c.back() == ' ' || c.back() == '.') return false;
  return !is_reserved_name(c);
}

// "\\?\C:\a\b" -> "C:\a\b" when that names the same file.
std::string simplify_verbatim_drive(std::string_view path) {
  std::string unchanged(path);
  if (!path.starts_with(kVerbatimPrefix)) return unchanged;
  const std::string_view plain = path.substr(kVerbatimPrefix.size());
  // Only a drive root qualifies: "\\?\UNC\server\share" leaves "UNC\...", whose second character
  // is not a colon, and stays as it is.
  if (plain.size() < 3 || !is_ascii_alpha(plain[0]) || plain[1] != ':' || plain[2] != '\\') return unchanged;
  // The whole path is measured, so the prefix uses 4 of the 260 units and the plain form can have
  // at most 256.
  if (!base::is_valid_utf8(path) || utf16_units(path) > kMaxPathUnits) return unchanged;
  std::string_view rest = plain.substr(3);
  while (!rest.empty()) {
    const auto sep = rest.find('\\');
    if (!is_plain_component(rest.substr(0, sep))) return unchanged;
    if (sep == std::string_view::npos) break;
    rest = rest.substr(sep + 1);
    if (rest.empty()) return unchanged;  // a trailing separator leaves an empty name
  }
  return std::string(plain);
}

// A URL scheme of two letters or more (one letter would be a drive).
bool looks_like_url(std::string_view entry) {
  const auto colon = entry.find(':');
  // A colon at index 1 is a drive, so "C:\a" is treated as a path and not a URL.
  if (colon == std::string_view::npos || colon < 2 || !is_ascii_alpha(entry[0])) return false;
  for (char c : entry.substr(1, colon - 1)) {
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> file_url_to_path(std::string_view url) {
  const AppError not_file = AppError::message("the chosen entry is not a file path: " + std::string(url));
  const auto colon = url.find(':');
  if (!base::equals_ignore_ascii_case(url.substr(0, colon), "file")) return fail(not_file);
  std::string_view rest = url.substr(colon + 1);
  // Query and fragment go before decoding, so an escaped "%23" still ends up as "#" in the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !base::equals_ignore_ascii_case(host, "localhost")) return fail(not_file);
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return fail(not_file);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An incomplete or non-hex escape is copied literally; "%20" gives 2 * 16 + 0 = 32, a space.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A decoded "%00" would end the path early in C interfaces.
  if (path.find('\0') != std::string::npos) return fail(not_file);
  return path;
}

}  // namespace

Result<std::string> display_path(std::string_view entry) {
  std::string text;
  if (looks_like_url(entry)) {
    auto path = file_url_to_path(entry);
    if (!path) return path;
    text = std::move(*path);
  } else {
    text = simplify_verbatim_drive(entry);
  }
  // The answer is JSON text; a name that is not UTF-8 cannot be sent as is.
  if (!base::is_valid_utf8(text)) return fail(AppError::message("path contains invalid UTF-8 characters"));
  return text;
}

}  // namespace mirevak::app
