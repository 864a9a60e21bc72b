/*
 * Escapes text byte by byte, with one set of kept characters for form values and another for path
 * segments. A multi-byte character becomes one escape per byte: "é" gives "%C3%A9".
 */
#include "base/url.h"

#include <cstring>

namespace mirevak::base {

namespace {

bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0f];
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '+';
    } else if (is_alnum(c) || (c != '\0' && std::strchr("*-._", c))) {
      out += static_cast<char>(c);
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string percent_encode_segment(std::string_view text) {
  std::string out;
  const bool dots_only = text == "." || text == "..";
  for (unsigned char c : text) {
    // strchr also finds the string's closing NUL, so a zero byte is ruled out first and comes out
    // as "%00".
    if (!dots_only && (is_alnum(c) || (c != '\0' && std::strchr("-._~!$&'()*+,;=:@", c)))) {
      out += static_cast<char>(c);
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

}  // namespace mirevak::base
