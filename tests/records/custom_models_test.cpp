/*
 * Covers CustomModelConfig alone, as a command argument, and inside the `models` list of
 * CustomModelsFile. JSON text goes through from_text, whose errors carry a line and column; parsed
 * values go through from_value or read_arg, whose errors have no position. The tests also fix the
 * written form, since the pretty text of a file must match its input exactly.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/args.h"
#include "records/custom_models.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;
using record_test::value_error;

TEST(CustomModelConfig, DefaultsAndWrittenForm) {
  // `id` and `baseUrl` default to empty strings and are still written, whereas an empty
  // `displayName` is left out altogether.
  auto m = read_ok<CustomModelConfig>(R"({"provider":"p","apiKey":"k","modelName":"m"})");
  EXPECT_EQ(m, (CustomModelConfig{"", std::nullopt, "p", "k", "", "m"}));
  EXPECT_EQ(to_compact(m), R"({"id":"","provider":"p","apiKey":"k","baseUrl":"","modelName":"m"})");

  // The keys arrive in reverse order and `displayName` is null; neither shows in the output, which
  // has the fixed order and no null.
  auto n = read_ok<CustomModelConfig>(
      R"({"modelName":"m","baseUrl":"b","apiKey":"k","provider":"p","displayName":null,"id":"i"})");
  EXPECT_FALSE(n.displayName);
  EXPECT_EQ(to_compact(n), R"({"id":"i","provider":"p","apiKey":"k","baseUrl":"b","modelName":"m"})");

  n.displayName = "Name";
  EXPECT_EQ(to_compact(n),
            R"({"id":"i","displayName":"Name","provider":"p","apiKey":"k","baseUrl":"b","modelName":"m"})");
  // In the array form a member is known by its place alone, so a null has to hold the second place
  // when there is no display name.
  EXPECT_EQ(read_ok<CustomModelConfig>(R"(["i","Name","p","k","b","m"])"), n);
  EXPECT_EQ(read_ok<CustomModelConfig>(R"(["i",null,"p","k","b","m"])").displayName, std::nullopt);
}

TEST(CustomModelConfig, Refusals) {
  struct Case {
    std::string text, expected;
  };
  // The number in a length error is the place where reading failed, not the size of the array. For
  // `[]` the first two places, `id` and `displayName`, take defaults and `provider` at index 2
  // fails, giving 2; with four elements `baseUrl` is defaulted and `modelName` fails at index 5. A
  // default still does not admit null: `id` and `baseUrl` refuse it.
  const Case cases[] = {
      {R"({"provider":"p","modelName":"m"})", "missing field `apiKey` at line 1 column 32"},
      {R"({"apiKey":"k"})", "missing field `provider` at line 1 column 14"},
      {R"({"id":null,"provider":"p","apiKey":"k","modelName":"m"})",
       "invalid type: null, expected a string at line 1 column 7"},
      {R"({"baseUrl":null,"provider":"p","apiKey":"k","modelName":"m"})",
       "invalid type: null, expected a string at line 1 column 12"},
      {R"({"provider":"p","apiKey":1,"modelName":"m"})",
       "invalid type: integer `1`, expected a string at line 1 column 26"},
      {R"({"provider":"p","provider":"q"})", "duplicate field `provider` at line 1 column 26"},
      // Short arrays name the first missing field that has no default, not the count.
      {"[]", "invalid length 2, expected struct CustomModelConfig with 6 elements at line 1 column 2"},
      {R"(["i",null,"p"])", "invalid length 3, expected struct CustomModelConfig with 6 elements at line 1 column 14"},
      {R"(["i",null,"p","k"])",
       "invalid length 5, expected struct CustomModelConfig with 6 elements at line 1 column 18"},
      {R"(["i",null,"p","k","b","m","x"])", "trailing characters at line 1 column 27"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<CustomModelConfig>(c.text), c.expected) << c.text;
}

TEST(CustomModelConfig, CommandArgument) {
  // Too many elements read differently by source: a parsed array knows its size and reports 7,
  // while the text reader below the limit simply meets trailing characters.
  EXPECT_EQ(value_error<CustomModelConfig>(R"(["a","b","c","d","e","f","g"])"),
            "invalid length 7, expected fewer elements in array");
  // Only the tail of the message is checked, so the test holds for both a string and a number in
  // place of the object.
  for (std::string_view arg : {R"({"model":"x"})", R"({"model":5})"}) {
    auto r = read_arg<CustomModelConfig>(json::parse(arg).value(), "model", "save_custom_model");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find(", expected struct CustomModelConfig"), std::string::npos) << arg;
  }
}

TEST(CustomModelsFile, FileFormsAndRefusals) {
  // `models` is defaulted, so an empty object and an empty array both give an empty list, yet an
  // explicit null is refused. Errors inside the list keep their place in the whole text: the
  // missing `provider` is reported at column 25, the inner closing brace.
  EXPECT_TRUE(read_ok<CustomModelsFile>("{}").models.empty());
  EXPECT_TRUE(read_ok<CustomModelsFile>("[]").models.empty());
  EXPECT_EQ(text_error<CustomModelsFile>(R"({"models":null})"),
            "invalid type: null, expected a sequence at line 1 column 11");
  EXPECT_EQ(text_error<CustomModelsFile>(R"({"models":{}})"),
            "invalid type: map, expected a sequence at line 1 column 11");
  EXPECT_EQ(text_error<CustomModelsFile>(R"({"models":[{"apiKey":"k"}]})"),
            "missing field `provider` at line 1 column 25");
  EXPECT_EQ(text_error<CustomModelsFile>("{\"models\":[]}\n}"), "trailing characters at line 2 column 1");
  EXPECT_FALSE(from_text<CustomModelsFile>("\xEF\xBB\xBF{}"));

  const std::string file =
      "{\n"
      "  \"models\": [\n"
      "    {\n"
      "      \"id\": \"p-m\",\n"
      "      \"displayName\": \"模型\",\n"
      "      \"provider\": \"p\",\n"
      "      \"apiKey\": \"k\",\n"
      "      \"baseUrl\": \"https://b\",\n"
      "      \"modelName\": \"m\"\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"q\",\n"
      "      \"provider\": \"q\",\n"
      "      \"apiKey\": \"\",\n"
      "      \"baseUrl\": \"\",\n"
      "      \"modelName\": \"\"\n"
      "    }\n"
      "  ]\n"
      "}";
  // The second entry has no `displayName` and empty strings elsewhere, so the exact match shows
  // that only the absent name is dropped. The size is asserted first, since a wrong count makes
  // the text comparison pointless.
  auto f = read_ok<CustomModelsFile>(file);
  ASSERT_EQ(f.models.size(), 2u);
  EXPECT_EQ(to_pretty(f), file);
  EXPECT_EQ(to_pretty(CustomModelsFile{}), "{\n  \"models\": []\n}");
}

}  // namespace
}  // namespace mirevak::records
