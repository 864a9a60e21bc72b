/*
 * Finds the inline scripts of an HTML text with a small forward scanner and turns bytes into the
 * hash sources a security policy accepts. The scanner jumps from one '<' to the next, skips
 * comments, reads each script start tag for a src attribute and collects the text up to the
 * closing tag. The results are views into the caller's HTML, which must outlive them.
 */
#include "app/assets/script_hashes.h"

#include <array>

#include <sodium.h>

#include "base/ascii.h"

namespace mirevak::app {

namespace {

constexpr auto npos = std::string_view::npos;

using base::is_ascii_space;

// Whether text at pos starts with word, in any case.
bool starts_with_ci(std::string_view text, std::size_t pos, std::string_view word) {
  return pos <= text.size() && base::starts_with_ignore_ascii_case(text.substr(pos), word);
}

std::size_t find_ci(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t pos = from; pos + word.size() <= text.size(); ++pos) {
    if (starts_with_ci(text, pos, word)) return pos;
  }
  return npos;
}

// If end is still npos after a scan, the text ran out before the tag closed, and has_src must not
// be relied on.
struct StartTag {
  std::size_t end = npos;  // position of the closing '>'
  bool has_src = false;
};

// Reads the attributes of a start tag from pos (just after the tag name) to
// its '>', so that a '>' inside a quoted value does not end the tag.
StartTag scan_start_tag(std::string_view html, std::size_t pos) {
  StartTag tag;
  while (pos < html.size()) {
    while (pos < html.size() && (is_ascii_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) break;
    if (html[pos] == '>') {
      tag.end = pos;
      return tag;
    }
    const std::size_t name_start = pos;
    while (pos < html.size() && !is_ascii_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
           html[pos] != '/') {
      ++pos;
    }
    const auto name = html.substr(name_start, pos - name_start);
    // The length test compares whole names, so "data-src" or "srcset" does not mark the script as
    // external.
    if (name.size() == 3 && starts_with_ci(name, 0, "src")) tag.has_src = true;
    while (pos < html.size() && is_ascii_space(html[pos])) ++pos;
    // An attribute without a value, such as "defer", ends here, and the outer loop goes on with
    // the next name or the '>'.
    if (pos >= html.size() || html[pos] != '=') continue;
    ++pos;
    while (pos < html.size() && is_ascii_space(html[pos])) ++pos;
    if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
      const auto close = html.find(html[pos], pos + 1);
      if (close == npos) break;
      pos = close + 1;
    } else {
      while (pos < html.size() && !is_ascii_space(html[pos]) && html[pos] != '>') ++pos;
    }
  }
  return tag;
}

}  // namespace

std::string csp_sha256_source(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length includes the terminating NUL: 32 digest bytes become 44 characters with
  // padding, so the array has 45. The string built below relies on that NUL.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, variant)> text{};
  sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), variant);
  return "'sha256-" + std::string(text.data()) + "'";
}

std::vector<std::string_view> inline_scripts_of_html(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != npos) {
    // Comments are tested before tags, so a script element that is commented out is not collected.
    if (html.compare(pos, 4, "<!--") == 0) {
      const auto end = html.find("-->", pos + 4);
      if (end == npos) break;
      pos = end + 3;
      continue;
    }
    // Seven is the '<' plus the six letters of "script". The character there must end the name, so
    // "<scripted>" is passed over.
    const std::size_t after_name = pos + 7;
    const bool is_script = starts_with_ci(html, pos + 1, "script") && after_name < html.size() &&
                           (is_ascii_space(html[after_name]) || html[after_name] == '>' || html[after_name] == '/');
    if (!is_script) {
      ++pos;
      continue;
    }
    const auto tag = scan_start_tag(html, after_name);
    // This test has to come before the addition below: npos + 1 wraps to 0, and the search for the
    // closing tag would restart at the top of the document.
    if (tag.end == npos) break;
    const auto body = tag.end + 1;
    const auto close = find_ci(html, "</script", body);
    if (close == npos) break;  // an unterminated script never runs
    if (!tag.has_src) scripts.push_back(html.substr(body, close - body));
    // Eight is the length of "</script"; the rest of the closing tag is passed over by the search
    // for the next '<'.
    pos = close + 8;
  }
  return scripts;
}

}  // namespace mirevak::app
