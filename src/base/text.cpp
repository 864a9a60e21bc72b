/*
 * Walks UTF-8 one sequence at a time and leaves character properties and case mapping to ICU.
 * Validation, lossy copying, counting, trimming and truncation rest on decode_at, whose size tells
 * the forward walks where the next sequence starts. Case mapping instead converts the whole text
 * to UTF-16 and back. Trimming and truncation return views into the caller's bytes, which must
 * outlive them.
 */
#include "base/text.h"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace mirevak::base {

namespace {

icu::UnicodeString to_icu(std::string_view text) {
  // fromUTF8 replaces ill-formed sequences with U+FFFD.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

CodePoint decode_at(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int64_t i = static_cast<int64_t>(offset);
  const int64_t length = static_cast<int64_t>(text.size());
  UChar32 c = 0;
  // Moves i past the sequence and makes c negative when it is ill-formed, so the size is simply
  // how far i moved.
  U8_NEXT(bytes, i, length, c);
  CodePoint cp;
  cp.offset = offset;
  cp.size = static_cast<std::size_t>(i) - offset;
  cp.valid = c >= 0;
  cp.value = cp.valid ? static_cast<char32_t>(c) : U'\uFFFD';
  return cp;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint cp = decode_at(text, begin);
    if (!cp.valid || !u_isUWhiteSpace(static_cast<UChar32>(cp.value))) break;
    begin += cp.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over at most three trail bytes to where the last sequence starts.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && U8_IS_TRAIL(text[start])) --start;
    // Cutting the view at end hides bytes already trimmed. The sequence must also finish exactly
    // at end: for "a" followed by a stray 0x80, start steps back to the "a", whose size 1 does not
    // reach end 2, so trimming stops.
    const CodePoint cp = decode_at(text.substr(0, end), start);
    if (!cp.valid || start + cp.size != end || !u_isUWhiteSpace(static_cast<UChar32>(cp.value))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = decode_at(text, i);
    if (!cp.valid) return false;
    i += cp.size;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for_each_code_point(bytes, [&](const CodePoint& cp) {
    if (cp.valid)
      out.append(bytes.substr(cp.offset, cp.size));
    else
      out.append("\xEF\xBF\xBD");
  });
  return out;
}

std::string to_lower(std::string_view text) { return to_utf8(to_icu(text).toLower(icu::Locale::getRoot())); }

std::string to_upper(std::string_view text) { return to_utf8(to_icu(text).toUpper(icu::Locale::getRoot())); }

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](const CodePoint&) { ++count; });
  return count;
}

std::string_view truncate_chars(std::string_view text, std::size_t max_chars) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < max_chars && end < text.size(); ++n) end += decode_at(text, end).size;
  return text.substr(0, end);
}

std::string peer_excerpt(std::string_view text) {
  const std::string_view kept = truncate_chars(text, kPeerExcerptChars);
  std::string out = lossy_utf8(kept);
  // The sizes differ only when something was cut: 200 two-byte characters stay whole, while 201
  // give the first 200 and "… (402 bytes)".
  if (kept.size() < text.size()) out += "… (" + std::to_string(text.size()) + " bytes)";
  return out;
}

bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  // Decimal digits and signs such as "²" are not Alphabetic, so the general category decides for
  // them.
  const int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_whitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

}  // namespace mirevak::base
