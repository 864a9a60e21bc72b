#pragma once
// Small UTF-8 text helpers: trimming, case mapping, code point counting and
// the character classes that slugs and word splitting need. Texts are UTF-8
// in std::string; ill-formed bytes never crash a helper (see each one).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"  // the ASCII-only helpers (trim_ascii, ascii_lowercase...)

namespace mirevak::base {

// One decoded code point of a UTF-8 text.
struct CodePoint {
  char32_t value = 0;      // U+FFFD for an ill-formed sequence
  std::size_t offset = 0;  // byte offset of the sequence in the text
  std::size_t size = 0;    // its length in bytes (at least 1)
  bool valid = true;       // false for an ill-formed sequence
};

// Decodes the code point that starts at byte `offset` (< text.size()).
// An ill-formed sequence is reported as U+FFFD covering its maximal
// ill-formed prefix, so decoding always moves forward.
CodePoint decode_at(std::string_view text, std::size_t offset);

// Calls fn(CodePoint) for each code point of the text, in order.
template <class Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = decode_at(text, i);
    i += cp.size;
    fn(cp);
  }
}

// Removes leading and trailing Unicode White_Space (U+3000 and U+00A0 among
// them). Ill-formed bytes count as non-space, so they stay.
std::string_view trim_unicode(std::string_view text);
// True when the text is empty after trim_unicode.
bool is_blank(std::string_view text);

bool is_valid_utf8(std::string_view text);
// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Full Unicode case mapping with root (language-neutral) rules: "ß" upper-
// cases to "SS", a final sigma lower-cases to "ς". Ill-formed bytes become
// U+FFFD.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Number of code points (each ill-formed sequence counts as one).
std::size_t char_count(std::string_view text);
// The longest prefix of at most `max_chars` code points; never cuts inside a
// code point.
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);

// The most of a peer's text (an answer body, a child's output line) that an
// error or a log line carries, in code points.
inline constexpr std::size_t kPeerExcerptChars = 200;
// A peer's text as an error or a log line shows it: lossy UTF-8, whole up to
// kPeerExcerptChars code points, else that prefix followed by
// "… (N bytes)" with the whole text's size.
std::string peer_excerpt(std::string_view text);

// Unicode Alphabetic, or Numeric (general category Nd, Nl or No).
bool is_alphanumeric(char32_t c);
// Unicode White_Space.
bool is_whitespace(char32_t c);

}  // namespace mirevak::base
