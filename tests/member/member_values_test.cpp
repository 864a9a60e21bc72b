// The member client's pure rules: the gateway catalog's shapes, payment
// amounts and QR codes, row ids, request encodings, transaction filters and
// configuration values.
#include <regex>

#include <gtest/gtest.h>

#include "base/url.h"
#include "member/announcement_commands.h"
#include "member/balance_commands.h"
#include "member/gateway_models.h"
#include "member/payment_commands.h"
#include "member/qr_svg.h"

namespace mirevak::member {
namespace {

// Checks value functions that need no service or files by feeding them literal inputs and
// comparing the results exactly. Most JSON results are compared as compact text, so the order of
// members counts as well as their values. The tests share no state and may run in any order.
// parse_json dereferences the parse result without checking it, so its inputs must be valid JSON.
Json parse_json(const std::string& text) { return *json::parse(text); }

// Success and failure both come back as one string, compact JSON or the error's display text, so a
// single comparison covers either outcome.
std::string models_of(const std::string& answer) {
  auto models = parse_gateway_models(parse_json(answer), "https://gw.example/api/v1");
  if (!models) return models.error().display();
  Json out = Json::array();
  for (const auto& m : *models) out.push_back(records::to_json(m));
  return json::dump_compact(out);
}

TEST(GatewayCatalog, ListShapesAndKeyPreferences) {
  const std::string one =
      R"([{"id":"m1","displayName":null,"provider":"mirevak-gateway","baseUrl":"https://gw.example/api/v1","modelName":"m1"}])";
  EXPECT_EQ(models_of(R"([{"id": "m1"}])"), one);
  EXPECT_EQ(models_of(R"({"data": [{"id": "m1"}]})"), one);
  EXPECT_EQ(models_of(R"({"models": [{"id": " m1 "}]})"), one);
  // An empty "models" beside a filled "data" neither hides the list nor makes the answer
  // ambiguous.
  EXPECT_EQ(models_of(R"({"data": [{"id": "m1"}], "models": []})"), one);
  // The list has to sit directly under its key: an object under "data" is not searched for a
  // "models" of its own.
  EXPECT_EQ(models_of(R"({"data": {"models": [{"id": "m1"}]}})"), "模型列表响应格式无效");
  EXPECT_EQ(models_of(R"({"rows": []})"), "模型列表响应格式无效");
  // Entries without a usable id are skipped, not reported one by one. A bare string, a lone label
  // and a numeric modelName each leave nothing over, which reads the same as an empty list.
  for (const char* empty : {"[]", R"(["m1"])", R"([{"label": "x"}])", R"([{"modelName": 5}])"})
    EXPECT_EQ(models_of(empty), "模型列表为空") << empty;

  // Id and model name are chosen separately: "value" supplies the id V while "model" supplies the
  // model name M.
  EXPECT_EQ(
      models_of(R"([{"model": "M", "value": "V", "label": "L"}])"),
      R"([{"id":"V","displayName":"L","provider":"mirevak-gateway","baseUrl":"https://gw.example/api/v1","modelName":"M"}])");
  // Same as the model name or the id: no display name. Blank keys are passed over.
  EXPECT_EQ(
      models_of(
          R"([{"modelName": "a", "name": "a"}, {"modelName": " ", "model_name": "b", "id": "i", "display_name": "i"}])"),
      R"([{"id":"a","displayName":null,"provider":"mirevak-gateway","baseUrl":"https://gw.example/api/v1","modelName":"a"},)"
      R"({"id":"i","displayName":null,"provider":"mirevak-gateway","baseUrl":"https://gw.example/api/v1","modelName":"b"}])");
}

TEST(PaymentValues, MemberIdsAmountsAndTheDefaultDescription) {
  for (const char* good : {" 42 ", "+42", "42"}) EXPECT_EQ(parse_member_id(good), 42u) << good;
  EXPECT_EQ(parse_member_id("+0"), 0u);
  // 18446744073709551616 is 2^64, one more than 64 bits can hold, and must be refused, not wrapped
  // to 0. Only one leading plus is accepted.
  for (const char* bad : {"-42", "4 2", "18446744073709551616", "", "++1", "+-1", "0x1", "1.0"}) {
    auto id = parse_member_id(bad);
    ASSERT_FALSE(id) << bad;
    EXPECT_EQ(id.error().display(), "无效输入: memberId 必须是有效的正整数") << bad;
  }
  EXPECT_EQ(amount_in_fen(10), 1000u);
  EXPECT_EQ(amount_in_fen(10.1), 1010u);
  // 10.125 is exact in binary, so this is a true half: 1012.5 fen goes up to 1013, where rounding
  // half to even would give 1012.
  EXPECT_EQ(amount_in_fen(10.125), 1013u);
  // An amount too large for 64 bits stops at the maximum; converting such a double directly would
  // be undefined.
  EXPECT_EQ(amount_in_fen(1e30), UINT64_MAX);
  EXPECT_EQ(default_order_body(10), "充值10元");
  EXPECT_EQ(default_order_body(12.5), "充值12.5元");
  // Large amounts are written out in full, without an exponent.
  EXPECT_EQ(default_order_body(1e21), "充值1000000000000000000000元");
}

// The picture's side and the module size of a QR code drawn as SVG.
std::pair<int, int> picture_of(const std::string& svg) {
  std::smatch side, cell;
  // The back-reference \1 lets the pattern match only when height equals width.
  EXPECT_TRUE(std::regex_search(svg, side, std::regex("width=\"(\\d+)\" height=\"\\1\"")));
  // Matches one module drawn as a square: right n, down n, back n. If either search fails its
  // capture is empty and std::stoi below throws.
  EXPECT_TRUE(std::regex_search(svg, cell, std::regex("h(\\d+)v\\1h-\\1z")));
  return {std::stoi(side[1]), std::stoi(cell[1])};
}

TEST(QrSvg, SizeFollowsTheVersionWithAQuietZone) {
  // 14 bytes fit version 1 (21 modules) at level M: 29 modules of 9 px.
  auto small = render_qr_svg("weixin://wxpay");
  ASSERT_TRUE(small);
  // 21 modules plus a quiet zone of 4 on both sides make 29, and 29 * 9 = 261. The zone is 4 * 9 =
  // 36 px wide, which is where the first module starts.
  EXPECT_EQ(picture_of(*small), std::make_pair(261, 9));
  EXPECT_NE(small->find("fill=\"#111827\""), std::string::npos);
  EXPECT_NE(small->find("fill=\"#ffffff\""), std::string::npos);
  // The quiet zone: no module is drawn before 4 modules in.
  EXPECT_EQ(small->find("d=\"M36 36h9"), small->find("d=\"M"));
  // 40 bytes need version 3 (29 modules): 37 modules of 7 px.
  auto larger = render_qr_svg(std::string(40, 'a'));
  ASSERT_TRUE(larger);
  // 29 + 8 = 37 modules and 37 * 7 = 259. Modules are whole pixels, so the side differs slightly
  // from version to version.
  EXPECT_EQ(picture_of(*larger), std::make_pair(259, 7));

  // Even the largest QR version holds fewer than 3000 bytes, so this must end as an error and not
  // as a cut-off code.
  auto too_long = render_qr_svg(std::string(5000, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().display(), "生成二维码失败: data too long");
}

TEST(RowIds, SignedDecimalIdsOnly) {
  // Leading zeros do not switch to octal: the id is read as decimal 42.
  EXPECT_EQ(parse_row_id("+0042"), 42);
  EXPECT_EQ(parse_row_id("-7"), -7);
  // The lowest value has no positive counterpart in 64 bits, so parsing the digits first and
  // negating afterwards would overflow.
  EXPECT_EQ(parse_row_id("-9223372036854775808"), INT64_MIN);
  // Unlike member ids, row ids are not trimmed, so " 12" fails. 9223372036854775808 is one past
  // INT64_MAX.
  for (const char* bad : {"abc", "12.0", " 12", "", "+", "+-1", "9223372036854775808", "1e3"}) {
    auto id = parse_row_id(bad);
    ASSERT_FALSE(id) << bad;
    EXPECT_EQ(id.error().display(), std::string("invalid id: ") + bad);
  }
}

TEST(RowIds, IntegerAnnouncementIdsBecomeText) {
  EXPECT_EQ(json::dump_compact(normalize_announcement_ids(parse_json(R"([{"announcementId": 123, "title": "x"}])"))),
            R"([{"announcementId":"123","title":"x"}])");
  // 18446744073709551615 must keep every digit, which a detour through double would lose. Text
  // ids, entries that are not objects, and "total" pass through as they are.
  EXPECT_EQ(
      json::dump_compact(normalize_announcement_ids(parse_json(
          R"({"rows": [{"announcementId": 18446744073709551615}, {"announcementId": "9"}, 5, {"announcementId": -2}], "total": 3})"))),
      R"({"rows":[{"announcementId":"18446744073709551615"},{"announcementId":"9"},5,{"announcementId":"-2"}],"total":3})");
  // Nothing changes when "rows" is not an array, when there is no list at all, or when the id is
  // fractional, null or missing.
  for (const char* same : {R"({"rows": {"announcementId": 1}})", R"({"total": 1})", R"("text")", "5",
                           R"([{"announcementId": 1.5}, {"announcementId": null}, {"id": 1}])"})
    EXPECT_EQ(normalize_announcement_ids(parse_json(same)), parse_json(same)) << same;
}

TEST(RequestEncoding, QueryValuesAndPathSegments) {
  EXPECT_EQ(base::form_urlencode("a b&c"), "a+b%26c");
  // Form encoding leaves * - . _ alone but escapes the tilde. The Chinese character is three UTF-8
  // bytes and so becomes three escapes.
  EXPECT_EQ(base::form_urlencode("zh-CN_v1.0*~/中"), "zh-CN_v1.0*%7E%2F%E4%B8%AD");
  EXPECT_EQ(base::percent_encode_segment("theme.dark"), "theme.dark");
  // Escaping the slash, question mark and hash keeps the whole value inside one path segment.
  EXPECT_EQ(base::percent_encode_segment("../admin?x=1#f"), "..%2Fadmin%3Fx=1%23f");
  // Dots normally stay plain, but a segment that is only ".." would mean the parent folder, so
  // here they are escaped.
  EXPECT_EQ(base::percent_encode_segment(".."), "%2E%2E");
  EXPECT_EQ(base::percent_encode_segment("a b%"), "a%20b%25");
}

TEST(TransactionsQuery, DefaultsTrimmingAndMemberOrder) {
  EXPECT_EQ(json::dump_compact(build_transactions_query({})), R"({"pageNum":1,"pageSize":10})");
  // Zero is raised to 1 and does not fall back to the default page size of 10. Filters that are
  // blank after trimming are left out, and U+3000, the ideographic space, counts as blank.
  TransactionFilters zero;
  zero.pageNum = 0;
  zero.pageSize = 0;
  zero.keyword = "   ";
  zero.type = "\u3000";
  EXPECT_EQ(json::dump_compact(build_transactions_query(zero)), R"({"pageNum":1,"pageSize":1})");

  TransactionFilters all;
  // 0 and false are set values and must be sent, unlike filters left unset. The fields are
  // assigned out of order to show that the builder fixes the member order.
  all.aiChatFilter = 0;
  all.includeRecharge = false;
  all.endTime = " 2025-01-31 ";
  all.startTime = "2025-01-01";
  all.type = "spend";
  all.keyword = "  abc  ";
  all.pageSize = 1000;
  EXPECT_EQ(json::dump_compact(build_transactions_query(all)),
            R"({"pageNum":1,"pageSize":1000,"keyword":"abc","type":"spend","startTime":"2025-01-01",)"
            R"("endTime":"2025-01-31","includeRecharge":false,"aiChatFilter":0})");
}

TEST(ConfigValue, PickedMemberAndStringsReadAsJson) {
  struct Case {
    const char* data;
    const char* answer;  // compact JSON, or the failure text
  };
  // A string that parses as JSON becomes that value, so " 42 " gives 42; one that does not stays
  // text with its blanks, as " hi " does. A null configValue still wins over config_value and
  // fails. With neither key present, the whole data is the answer.
  const Case cases[] = {
      {R"({"configValue": "{\"a\": 1}"})", R"({"a":1})"},
      {R"({"configValue": "true"})", "true"},
      {R"({"configValue": "hello"})", R"("hello")"},
      {R"({"configValue": " 42 "})", "42"},
      {R"({"configValue": " hi "})", R"(" hi ")"},
      {R"({"configValue": "\"q\""})", R"("q")"},
      {R"({"configValue": 5})", "5"},
      {R"({"config_value": [1]})", "[1]"},
      {R"({"configValue": null, "config_value": "x"})", "配置获取失败：configValue 为空"},
      {R"({"configValue": "  "})", "配置获取失败：configValue 为空"},
      {R"({"other": 1})", R"({"other":1})"},
      {R"("text")", R"("text")"},
      {"7", "7"},
  };
  for (const auto& c : cases) {
    auto value = parse_config_value(parse_json(c.data));
    EXPECT_EQ(value ? json::dump_compact(*value) : value.error().display(), c.answer) << c.data;
  }
}

}  // namespace
}  // namespace mirevak::member
