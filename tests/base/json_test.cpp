/*
 * Holds the JSON readers to one another and to exact error texts, then tests the writers and the
 * edit helper. One reader refuses repeated keys, while the node reader and the last-value-wins
 * reader accept them, and each check without building must agree with its reader. Nesting depth
 * and the number of values are limited, and going past either is an ordinary error with a
 * position.
 */
#include "base/json.h"
#include "base/json_text.h"
#include "base/page_json.h"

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
  // Signed and unsigned integers are equal when their values are. In the next line -1 and
  // 18446744073709551615 share the same bits but not the value, so they differ.
  EXPECT_TRUE(deep_equal(Json(5), Json(5u)));
  EXPECT_FALSE(deep_equal(Json(-1), Json(static_cast<std::uint64_t>(-1))));
}

TEST(JsonParse, KeepsKeyOrderAndDecodesText) {
  // In the raw string the escapes reach the parser undecoded. The two surrogates together make one
  // emoji.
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

// The check must take every decision the reader takes and give the same
// error text, positions included.
TEST(JsonCheck, AgreesWithTheReader) {
  // Used once without and once with the closing quote, so a long run must give the same end
  // position in reader and check.
  const std::string long_text(5000, 'x');
  const std::string inputs[] = {
      "",
      " ",
      "null",
      "true",
      "tru",
      "nul",
      "falsey",
      "\xEF\xBB\xBF{}",
      "{} x",
      "[1]\n  ]",
      " {}\n\t ",
      // repeated keys: direct, at depth, decoded the same, after a syntax error, the first of several
      "{\"a\":1,\"a\":2}",
      "{\"o\":[{\"k\":{\"x\":1,\"y\":2,\"x\":3}}]}",
      "{\"a\":1,\"\\u0061\":2}",
      "{\"a\":1,\"a\":2,\"b\":[1 2]}",
      "[{\"a\":{\"b\":1,\"b\":2}},{\"c\":1,\"c\":2}]",
      "{\"a\":{\"a\":1},\"b\":{\"a\":2}}",
      // structure
      "[1,2,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "[1 2]",
      "{\"a\":1 \"b\":2}",
      "[",
      "{",
      "{\"a\"",
      "{\"a\":",
      "[1,",
      "{\n  \"a\": tru\n}",
      "]",
      "{\"a\":[{}]}",
      // strings
      "\"abc",
      "\"" + long_text,
      "\"" + long_text + "\"",
      "\"a\x01\"",
      "\"a\nb\"",
      "\"\\q\"",
      "\"\\",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\ud83d\"",
      "\"\\ud83dx\"",
      "\"\\ud83d\\u0041\"",
      "\"\\ude00\"",
      "\"\\ud83d\\ude00 \\u4e2d \\/ \\b\\f\\n\\r\\t\"",
      // UTF-8: valid runs of every length, then bad lead, bad continuation, overlong, surrogate, beyond U+10FFFF, cut
      "\"é中😀 abcdefghijklmnop 中文中文中文\"",
      "\"\xff\"",
      "\"abcdefghij\xC3\x28\"",
      "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"abc\xE4\xB8",
      "\"abcdefgh\x80\"",
      // numbers
      "0",
      "-0",
      "01",
      "-",
      "-a",
      "1.",
      "1.x",
      "1e",
      "1e+",
      "1E-5",
      "2.5e3",
      "1e999",
      "-1e999",
      "1e-999",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775809",
      std::string(400, '9'),
      "[1,-]",
      // nesting
      std::string(128, '[') + std::string(128, ']'),
      std::string(129, '[') + std::string(129, ']'),
      std::string(200, '['),
      std::string(200, '{'),
  };
  for (const auto& text : inputs) {
    // The node reader keeps repeated keys, so {"a":1,"a":2} succeeds here and fails in the second
    // pair below.
    auto node = parse_node(text);
    auto node_check = check_node(text);
    // Fatal, because the lines below read the error or the value of both results.
    ASSERT_EQ(node.has_value(), node_check.has_value()) << text;
    if (!node) {
      EXPECT_EQ(node_check.error().text(), node.error().text()) << text;
    }

    auto value = parse(text);
    auto value_check = check(text);
    ASSERT_EQ(value.has_value(), value_check.has_value()) << text;
    if (!value) {
      EXPECT_EQ(value_check.error().text(), value.error().text()) << text;
    }

    // The page's reading (repeated keys: the last value wins) builds what
    // the nodes convert to, key order included, or fails the same way.
    auto last_wins = parse_last_wins(text);
    ASSERT_EQ(last_wins.has_value(), node.has_value()) << text;
    if (node) {
      const Json expected = to_value(*node);
      EXPECT_TRUE(deep_equal(*last_wins, expected)) << text;
      // The written text also shows the order of the keys.
      EXPECT_EQ(dump_compact(*last_wins), dump_compact(expected)) << text;
    } else {
      EXPECT_EQ(last_wins.error().text(), node.error().text()) << text;
    }
  }
  // The record readers' deeper limit is kept too.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // The 600 levels pass only under the limit given here; with the default limit of the next line
  // both calls fail, and alike.
  EXPECT_TRUE(check_node(deep, kRecordMaxDepth));
  EXPECT_EQ(check_node(deep).error().text(), parse_node(deep).error().text());
}

// An object of 200,000 members, every tenth key given twice: each key keeps
// its first place and its last value, built in linear time (a quadratic
// build would take minutes here).
TEST(JsonParse, LargeObjectsKeepTheFirstPlaceAndTheLastValue) {
  std::string text = "{";
  for (int i = 0; i < 200'000; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // At i = 10 this writes k5 a second time, now as "again". Since i / 2 is never above i, the
    // key has already been written, so the repeats add no new member and the size stays 200,000.
    if (i % 10 == 0) text += "\"k" + std::to_string(i / 2) + "\":\"again\",";
  }
  // Turns the last comma into the closing brace.
  text.back() = '}';
  // Both ways to a value with the last one winning: read directly, and through nodes.
  for (const auto& value : {*parse_last_wins(text), to_value(*parse_node(text))}) {
    ASSERT_EQ(value.size(), 200'000u);
    auto it = value.items().begin();
    EXPECT_EQ(it.key(), "k0");
    EXPECT_EQ(value["k0"], "again");
    EXPECT_EQ(value["k5"], "again");
    // Only keys whose number is a multiple of 5 below 100,000 are repeated, so k7 keeps its first
    // value.
    EXPECT_EQ(value["k7"], 7);
    EXPECT_EQ(value["k199999"], 199'999);
  }
  // The first 40 characters end right after "k3": and so are no complete JSON, but k2 stands whole
  // before the cut and is found.
  EXPECT_EQ(leading_scalar_member(text.substr(0, 40), "k2"), 2);
  // Members of nested objects and arrays are passed over: the ids 1 and 3 lie deeper, and the
  // outer one gives 2.
  EXPECT_EQ(leading_scalar_member(R"({"cmd": "x", "args": {"id": 1, "list": [[{"id": 3}]]}, "id": 2)", "id"), 2);
  EXPECT_EQ(leading_scalar_member(R"({"id": "req-7", "args": {"text": "cut here)", "id"), "req-7");
  // The lone surrogate is an error ahead of the id, so the search gives up with null instead of
  // reading past it.
  EXPECT_EQ(leading_scalar_member(R"({"args": {"text": "\ud800"}, "id": 4})", "id"), nullptr);
  // Null is also the answer when the outermost value is not an object, or when the name occurs
  // only deeper down.
  EXPECT_EQ(leading_scalar_member(R"([{"id": 5}])", "id"), nullptr);
  EXPECT_EQ(leading_scalar_member(R"({"args": {"id": 6}})", "id"), nullptr);
}

// A text may hold kMaxValues values, keys counted too, and no more: every
// reader refuses one more the same way, so a dense text of a few MiB is
// refused instead of being built into GiB.
TEST(JsonParse, RefusesMoreValuesThanTheBudget) {
  auto repeated = [](std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string refused = "value limit exceeded: more than " + std::to_string(kMaxValues) + " values";
  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  // The container counts as a value too. In the first case kMaxValues - 1 zeros and their array
  // fill the budget exactly. The second has one zero more; the nth zero stands at column 2n, so
  // the one too many is at 2 * kMaxValues. In the third the nth inner array opens at column 3n -
  // 1, which gives 3 * kMaxValues - 1.
  const Case cases[] = {
      {"[" + repeated("0,", kMaxValues - 2) + "0]", ""},
      {"[" + repeated("0,", kMaxValues - 1) + "0]", refused + " at line 1 column " + std::to_string(2 * kMaxValues)},
      {"[" + repeated("[],", kMaxValues) + "[]]", refused + " at line 1 column " + std::to_string(3 * kMaxValues - 1)},
      // Half as many members as the budget: their keys take the other half.
      {"{" + repeated("\"a\":0,", kMaxValues / 2 - 1) + "\"a\":0}", refused},
  };
  for (const auto& c : cases) {
    const auto last_wins = parse_last_wins(c.text);
    const auto checked = check(c.text);
    if (c.error.empty()) {
      // Only the start of the text is printed, since these inputs are huge.
      EXPECT_TRUE(last_wins && checked) << c.text.substr(0, 20);
      continue;
    }
    ASSERT_FALSE(last_wins) << c.text.substr(0, 20);
    // Compares the beginning only, because the last case leaves its position out.
    EXPECT_TRUE(last_wins.error().text().starts_with(c.error)) << last_wins.error().text();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), last_wins.error().text());
  }
  EXPECT_EQ(parse_node(cases[1].text).error().text(), cases[1].error);
}

TEST(JsonWrite, CompactAndPrettyForms) {
  Json v = Json::object();
  v["name"] = "中文 \"q\" \\ \x01";
  v["list"] = Json::array({1, 2.5, nullptr});
  v["empty"] = Json::object();
  // Members come out in the order they were added. Quotes, backslashes and control characters are
  // escaped, and other Unicode text is written as it is.
  EXPECT_EQ(dump_compact(v), R"({"name":"中文 \"q\" \\ \u0001","list":[1,2.5,null],"empty":{}})");
  EXPECT_EQ(dump_pretty(Json{{"a", 1}, {"b", Json::array({true})}}), "{\n  \"a\": 1,\n  \"b\": [\n    true\n  ]\n}");
}

TEST(JsonWrite, PrewrittenValuesAreWrittenAsTheirText) {
  const std::string text = R"({"messages":[{"id":"m1","content":"中文\n"}],"hasMore":false})";
  const Json value = prewritten(text);
  EXPECT_TRUE(is_prewritten(value));
  // An ordinary binary value must not be taken for a prewritten one.
  EXPECT_FALSE(is_prewritten(Json::binary({1, 2})));
  EXPECT_EQ(dump_compact(value), text);
  std::string out = "{\"ok\":";
  append_compact(out, value);
  // Appending keeps what the string already holds and adds nothing but the value, so the outer
  // brace is still open.
  EXPECT_EQ(out, "{\"ok\":" + text);
  EXPECT_EQ(dump_compact(read_prewritten(value)), text);
  // A value that is not prewritten comes back unchanged.
  EXPECT_EQ(read_prewritten(Json{{"a", 1}}), (Json{{"a", 1}}));
}

// Removal does not keep the order: taking b out of a, b, c, d puts d in its place, giving a, d, c.
// Then c is itself the last member, so nothing moves. A key that is not there answers false.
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
