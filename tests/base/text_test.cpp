/*
 * Pins down how the text helpers treat white space, UTF-8 and letter case, mostly through tables
 * of inputs with expected results. Unicode-aware functions are set beside their ASCII-only
 * counterparts, so that a change to one cannot slip into the other. Ill-formed bytes run through
 * most groups: trimming keeps them, counting takes them as characters, and the lossy and
 * case-mapping functions turn them into U+FFFD.
 */
#include "base/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirevak::base {
namespace {

// One input with the result of each trim function, so a row shows where the two disagree.
struct TrimCase {
  std::string input;
  std::string unicode;  // trim_unicode
  std::string ascii;    // trim_ascii
};

TEST(TextTrim, RemovesWhiteSpaceAtBothEnds) {
  const std::vector<TrimCase> cases = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"  a b  ", "a b", "a b"},
      {"\t\r\n\f x \n", "x", "x"},
      {"\v x \v", "x", "\v x \v"},  // vertical tab is White_Space but not ASCII white space here
      {"\u3000标题\u3000", "标题", "\u3000标题\u3000"},
      {"\u00a0nbsp\u00a0", "nbsp", "\u00a0nbsp\u00a0"},
      {"\u2028\u2029\u205f\u1680 mid dle \u0085\u202f", "mid dle", "\u2028\u2029\u205f\u1680 mid dle \u0085\u202f"},
      {" \u200bzero-width\u200b ", "\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // not White_Space
      {"\u3000 \t", "", "\u3000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode(c.input), c.unicode) << "input: " << c.input;
    EXPECT_EQ(trim_ascii(c.input), c.ascii) << "input: " << c.input;
  }
}

TEST(TextTrim, IllFormedBytesStayAndNeverCrash) {
  const std::vector<TrimCase> cases = {
      {" \xff ", "\xff", "\xff"},
      {"\xe3\x80 x", "\xe3\x80 x", "\xe3\x80 x"},  // a cut U+3000 is not white space
      {"x \xe3\x80", "x \xe3\x80", "x \xe3\x80"},
      {"\x80\x80", "\x80\x80", "\x80\x80"},
      {"\u3000\xc3", "\xc3", "\u3000\xc3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode(c.input), c.unicode);
    EXPECT_EQ(trim_ascii(c.input), c.ascii);
  }
  // is_blank uses the Unicode notion of white space, since U+3000 counts here, and an ill-formed
  // byte is content.
  EXPECT_TRUE(is_blank(" \u3000\n"));
  EXPECT_FALSE(is_blank(" \xff "));
}

TEST(TextUtf8, ValidityFollowsStrictUtf8) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("aé中😀"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate U+D800
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("ok\xe4\xb8"));        // cut at the end
}

TEST(TextUtf8, CountsAndTruncatesByCodePoint) {
  const std::string mixed = "a中😀b";  // 1 + 3 + 4 + 1 bytes
  EXPECT_EQ(char_count(mixed), 4u);
  EXPECT_EQ(truncate_chars(mixed, 0), "");
  EXPECT_EQ(truncate_chars(mixed, 2), "a中");
  EXPECT_EQ(truncate_chars(mixed, 3), "a中😀");
  EXPECT_EQ(truncate_chars(mixed, 10), mixed);
  // An ill-formed byte counts as one character and is never split from its neighbours.
  EXPECT_EQ(char_count("a\xffz"), 3u);
  EXPECT_EQ(truncate_chars("a\xffz", 2), "a\xff");
  // Two bytes make one character here because they are a valid start of a three-byte sequence; the
  // lone \xff above is an ill-formed unit by itself.
  EXPECT_EQ(char_count("\xe4\xb8"), 1u);  // maximal ill-formed prefix
}

TEST(TextUtf8, DecodesEachCodePointWithItsBytes) {
  std::vector<CodePoint> seen;
  // Offsets and sizes are in bytes: x is at 0, the bad byte at 1, and é at 2 with two bytes. The
  // bad byte is still reported, with valid false, so callers can tell it from a real U+FFFD in the
  // text.
  for_each_code_point("x\xffé", [&](const CodePoint& cp) { seen.push_back(cp); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].value, U'x');
  EXPECT_EQ(seen[1].value, U'\uFFFD');
  EXPECT_FALSE(seen[1].valid);
  EXPECT_EQ(seen[1].offset, 1u);
  EXPECT_EQ(seen[2].value, U'é');
  EXPECT_EQ(seen[2].offset, 2u);
  EXPECT_EQ(seen[2].size, 2u);
}

TEST(TextUtf8, LossyReplacesIllFormedBytes) {
  EXPECT_EQ(lossy_utf8("ok 中"), "ok 中");
  // The literal is split because a hex escape takes every hex digit after it, and b is one:
  // "\xffb" would be read as a single escape.
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// A peer's text in an error: whole when short, else its first characters
// (never cut inside one) and the whole size.
TEST(TextPeerExcerpt, KeepsTheFirstCharactersAndNamesTheSize) {
  // Exactly at the limit the text is still returned whole, without a size note.
  const std::string short_text(kPeerExcerptChars, 'a');
  EXPECT_EQ(peer_excerpt(short_text), short_text);
  std::string chinese;
  // One character over the limit. Each is three bytes, so the 603 bytes named below are 201
  // characters, and the kept part is 200 characters or 600 bytes.
  for (std::size_t i = 0; i < kPeerExcerptChars + 1; ++i) chinese += "错";
  EXPECT_EQ(peer_excerpt(chinese), std::string(chinese, 0, kPeerExcerptChars * 3) + "\u2026 (603 bytes)");
  EXPECT_EQ(peer_excerpt("bad \xff byte"), "bad \uFFFD byte");
}

TEST(TextCase, FullUnicodeMapping) {
  struct Case {
    std::string input, lower, upper;
  };
  // Results may differ in length from the input: ß becomes SS, and İ becomes i plus a combining
  // dot. The word-final sigma depends on its position, so mapping one character at a time would
  // not be enough.
  const std::vector<Case> cases = {
      {"Hello World", "hello world", "HELLO WORLD"},
      {"straße", "straße", "STRASSE"},
      {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},  // final sigma
      {"İ", "i\u0307", "İ"},     // root rules, not Turkish
      {"ǅ", "ǆ", "Ǆ"},
      {"中文 Mixed", "中文 mixed", "中文 MIXED"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.input), c.lower) << c.input;
    EXPECT_EQ(to_upper(c.input), c.upper) << c.input;
  }
  EXPECT_EQ(to_lower("A\xff"
                     "B"),
            "a\uFFFD"
            "b");
}

TEST(TextCase, AsciiOnlyHelpersLeaveOtherLettersAlone) {
  EXPECT_EQ(ascii_lowercase("GLM-4 Ä中"), "glm-4 Ä中");
  EXPECT_TRUE(equals_ignore_ascii_case("Redraw/SKILL.md", "redraw/skill.MD"));
  // Only A to Z are folded, so these two differ although full Unicode case mapping would join
  // them.
  EXPECT_FALSE(equals_ignore_ascii_case("Ä", "ä"));
  EXPECT_FALSE(equals_ignore_ascii_case("abc", "abcd"));
}

TEST(TextClasses, AlphanumericAndWhitespace) {
  // Beyond letters and decimal digits, this takes in letter numbers such as Ⅻ and fractions such
  // as ½.
  for (char32_t c : {U'a', U'Z', U'7', U'中', U'é', U'Ⅻ', U'½', U'٣'}) {
    // The cast is needed for the message: C++20 deletes the operator that writes a char32_t to a
    // narrow stream.
    EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'-', U'_', U' ', U'。', U'😀', U'\u3000'}) {
    EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U' ', U'\t', U'\u00a0', U'\u3000', U'\u2028', U'\u0085'}) {
    EXPECT_TRUE(is_whitespace(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'x', U'\u200b', U'\ufeff'}) {
    EXPECT_FALSE(is_whitespace(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace mirevak::base
