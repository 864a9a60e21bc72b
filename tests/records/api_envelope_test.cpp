/*
 * Pins how ApiEnvelope is read from JSON text: `code` and `data` keep whatever kind of JSON value
 * was sent, while `msg` must be a string. One test unwraps good reads and checks the members; the
 * other runs bad texts through text_outcome, which gives "ok" or the full error text with its
 * position.
 */
#include "records/api_envelope.h"

#include <gtest/gtest.h>

#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::text_outcome;

TEST(ApiEnvelope, KeepsCodeAndDataAsSent) {
  auto full = from_text<ApiEnvelope>(R"({"code":200,"msg":"ok","data":{"b":1,"a":[null,2.0]}})").value();
  EXPECT_TRUE(json::deep_equal(*full.code, Json(200)));
  EXPECT_EQ(full.msg, "ok");
  EXPECT_EQ(json::dump_compact(*full.data), R"({"b":1,"a":[null,2.0]})");

  auto text_code = from_text<ApiEnvelope>(R"({"code":"200"})").value();
  EXPECT_EQ(*text_code.code, Json("200"));
  EXPECT_FALSE(text_code.msg || text_code.data);

  // An absent key, an explicit null and a null array element end alike, as an empty member; the
  // null is not kept as a JSON value.
  for (const char* empty : {"{}", R"({"code":null,"msg":null,"data":null})", "[null,null,null]"}) {
    auto e = from_text<ApiEnvelope>(empty).value();
    EXPECT_FALSE(e.code || e.msg || e.data) << empty;
  }

  auto from_array = from_text<ApiEnvelope>(R"([200,"ok",null])").value();
  EXPECT_EQ(*from_array.code, Json(200));
  EXPECT_FALSE(from_array.data);

  auto odd = from_text<ApiEnvelope>(R"({"code":true,"data":[1],"extra":{"x":1}})").value();
  EXPECT_EQ(*odd.code, Json(true));
  EXPECT_EQ(*odd.data, Json::array({1}));
}

TEST(ApiEnvelope, Refusals) {
  struct Case {
    std::string input, expected;
  };
  // A value of the wrong kind is located at its first character, a duplicate at the closing quote
  // of the repeated key: the second `code` spans columns 13 to 18, so the error says 18.
  const Case cases[] = {
      {R"({"msg":123})", "invalid type: integer `123`, expected a string at line 1 column 8"},
      {R"({"code":200,"code":201})", "duplicate field `code` at line 1 column 18"},
      {"[200]", "invalid length 1, expected struct ApiEnvelope with 3 elements at line 1 column 5"},
      {"[200,null,null,1]", "trailing characters at line 1 column 16"},
      {"\"ok\"", "invalid type: string \"ok\", expected struct ApiEnvelope at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<ApiEnvelope>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace mirevak::records
