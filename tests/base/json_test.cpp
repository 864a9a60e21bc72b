#include "base/json.h"

#include <gtest/gtest.h>

namespace mirevak::json {
namespace {

TEST(JsonParse, KeepsNumberKindsApartAndExact) {
  auto v = parse(R"({"i":200,"f":200.0,"big":18446744073709551615,"neg":-9223372036854775808})");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_TRUE((*v)["i"].is_number_unsigned());
  EXPECT_TRUE((*v)["f"].is_number_float());
  EXPECT_EQ((*v)["big"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ((*v)["neg"].get<std::int64_t>(), INT64_MIN);
  EXPECT_FALSE(deep_equal((*v)["i"], (*v)["f"]));
  EXPECT_TRUE(deep_equal(Json(5), Json(5u)));
  EXPECT_FALSE(deep_equal(Json(-1), Json(static_cast<std::uint64_t>(-1))));
}

TEST(JsonParse, KeepsKeyOrderAndDecodesText) {
  auto v = parse(R"({"z":1,"a":"\u4e2d\ud83d\ude00\n","m":[]})");
  ASSERT_TRUE(v);
  std::vector<std::string> keys;
  for (auto& [k, _] : v->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ((*v)["a"].get<std::string>(), "中😀\n");
}

TEST(JsonParse, RefusesWithPositions) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 1"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.error) << c.text;
  }
}

TEST(JsonWrite, CompactAndPrettyForms) {
  Json v = Json::object();
  v["name"] = "中文 \"q\" \\ \x01";
  v["list"] = Json::array({1, 2.5, nullptr});
  v["empty"] = Json::object();
  EXPECT_EQ(dump_compact(v), R"({"name":"中文 \"q\" \\ \u0001","list":[1,2.5,null],"empty":{}})");
  EXPECT_EQ(dump_pretty(Json{{"a", 1}, {"b", Json::array({true})}}), "{\n  \"a\": 1,\n  \"b\": [\n    true\n  ]\n}");
}

TEST(JsonEdit, SwapRemoveMovesLastMemberIntoThePlace) {
  Json v = parse(R"({"a":1,"b":2,"c":3,"d":4})").value();
  EXPECT_TRUE(swap_remove(v, "b"));
  EXPECT_EQ(dump_compact(v), R"({"a":1,"d":4,"c":3})");
  EXPECT_TRUE(swap_remove(v, "c"));
  EXPECT_EQ(dump_compact(v), R"({"a":1,"d":4})");
  EXPECT_FALSE(swap_remove(v, "zz"));
}

}  // namespace
}  // namespace mirevak::json
