/*
 * Checks that MirevakAuthState survives a trip from JSON text to the record and back, with
 * `userInfo` carried as free JSON and `token` as a string or null. Good texts go through read_ok,
 * which throws on a failed read and so fails the test; bad ones go through text_error, whose
 * answer is compared whole.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/auth_state.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;

TEST(MirevakAuthState, BothKeysAlwaysWritten) {
  auto empty = read_ok<MirevakAuthState>("{}");
  EXPECT_FALSE(empty.token);
  EXPECT_FALSE(empty.userInfo);
  EXPECT_EQ(to_compact(empty), R"({"token":null,"userInfo":null})");
  EXPECT_EQ(read_ok<MirevakAuthState>(R"({"token":null,"userInfo":null})"), empty);
  EXPECT_EQ(read_ok<MirevakAuthState>("[null,null]"), empty);
}

TEST(MirevakAuthState, UserInfoIsKeptAsRead) {
  // Any JSON value comes back as it was: member order, integer and float kinds.
  const std::string infos[] = {
      R"("name")", "5", "200.0", R"([1,"a",null])", R"({"z":1,"a":{"y":2,"b":[true]},"m":-3})",
  };
  // The output is compared byte for byte, so the input must already be compact with `token` first.
  // Writing 200.0 as 200 or sorting `z` after `a` would fail here.
  for (const auto& info : infos) {
    const std::string text = R"({"token":"t","userInfo":)" + info + "}";
    EXPECT_EQ(to_compact(read_ok<MirevakAuthState>(text)), text);
  }
  MirevakAuthState s{"t", json::parse(R"({"nick":"小明"})").value()};
  EXPECT_EQ(to_pretty(s), "{\n  \"token\": \"t\",\n  \"userInfo\": {\n    \"nick\": \"小明\"\n  }\n}");
}

TEST(MirevakAuthState, Refusals) {
  struct Case {
    std::string text, expected;
  };
  // A repeated key is refused even when both values are equal. In the array form both elements
  // must be present, though each may be null.
  const Case cases[] = {
      {R"({"token":1})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"token":"a","token":"a"})", "duplicate field `token` at line 1 column 20"},
      {"[]", "invalid length 0, expected struct MirevakAuthState with 2 elements at line 1 column 2"},
      {R"(["t"])", "invalid length 1, expected struct MirevakAuthState with 2 elements at line 1 column 5"},
      {R"(["t",{},1])", "trailing characters at line 1 column 9"},
      {"{}{}", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<MirevakAuthState>(c.text), c.expected) << c.text;
  // The three bytes are the UTF-8 byte order mark; the reader does not skip it, so even an
  // otherwise good `{}` fails.
  EXPECT_FALSE(from_text<MirevakAuthState>("\xEF\xBB\xBF{}"));
}

}  // namespace
}  // namespace mirevak::records
