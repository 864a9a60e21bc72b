// Trimming of the texts the store writes, and the check of JSON columns.

#include "store/text_fields.h"
#include "store/store_refusals.h"

#include <gtest/gtest.h>

namespace mirevak::store {
namespace {

// Only the ends of a text are cut: "  a  b  " becomes "a  b" with both inner spaces kept.
TEST(TextFieldsTest, BlankTextsBecomeNoneAndOthersAreTrimmed) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"\t", std::nullopt},
      {" \n\r ", std::nullopt},
      {"\u3000\u00a0\u2028", std::nullopt},  // ideographic space, no-break space, line separator
      {"  a  b  ", "a  b"},
      {"\u3000会话\u3000", "会话"},
      {"x", "x"},
      {"\u200bx", "\u200bx"},  // zero width space is not White_Space
  };
  for (const auto& c : cases) {
    // Both functions run over the same table, so for a given text they must agree; nullopt as
    // input is checked apart below.
    EXPECT_EQ(non_blank_text(c.input), c.expected) << c.input;
    EXPECT_EQ(optional_text(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(optional_text(std::nullopt), std::nullopt);
}

TEST(TextFieldsTest, JsonColumnsMustHoldOneWellFormedValue) {
  // White space around the value and a repeated member name are accepted.
  for (const char* ok : {"null", "[]", "{}", "\"text\"", "12", "true", " {\"a\": [1, 2.5]} \n", "{\"a\":1,\"a\":2}"}) {
    EXPECT_TRUE(parse_json_text(kModelConfigJsonText, ok)) << ok;
  }
  // "{} {}" fails because a second value follows the first, and "" because there is none.
  for (const char* bad : {"{", "", "[1,]", "{} {}", "nul", "'x'"}) {
    auto result = parse_json_text(kModelConfigJsonText, bad);
    // Stops the test here, since the lines below read an error that exists only after a refusal.
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().kind, AppError::Kind::InvalidInput);
    EXPECT_TRUE(result.error().text.starts_with("模型配置 JSON 无效: ")) << result.error().text;
    EXPECT_GT(result.error().text.size(), std::string("模型配置 JSON 无效: ").size()) << "carries the reader's words";
  }
}

}  // namespace
}  // namespace mirevak::store
