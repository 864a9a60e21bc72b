// The member service's addresses, headers, success codes, the request
// layer's failure texts and the test for an expired login.
#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "fakes/fake_service.h"
#include "member/envelope.h"
#include "member/headers.h"
#include "member/member_request.h"
#include "member/network_error.h"
#include "member/service_url.h"

namespace mirevak::member {
namespace {

using Opt = std::optional<std::string>;

TEST(ResolveServiceUrl, OverrideThenLocalSwitchThenProduction) {
  struct Case {
    Opt override_value, local_switch;
    std::string expected;
  };
  // An override is trimmed, and a blank one falls through to the switch. Slashes are cut only
  // after that test, so "///" still counts as an override and gives an empty address. The switch
  // is on for 1, true, yes and on, whatever the case and with spaces around; other texts such as
  // "enabled" leave production in place.
  const std::vector<Case> cases = {
      {" https://api.test.example// ", std::nullopt, "https://api.test.example"},
      {"https://a.example/v1/", "1", "https://a.example/v1"},
      {"///", std::nullopt, ""},
      {"   ", "TRUE", "LOCAL"},
      {std::nullopt, " Yes ", "LOCAL"},
      {std::nullopt, "1", "LOCAL"},
      {std::nullopt, "on", "LOCAL"},
      {std::nullopt, "0", "PROD"},
      {std::nullopt, "no", "PROD"},
      {std::nullopt, "enabled", "PROD"},
      {std::nullopt, "", "PROD"},
      {std::nullopt, std::nullopt, "PROD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_service_url(c.override_value, c.local_switch, "LOCAL", "PROD"), c.expected)
        << c.override_value.value_or("<none>") << " / " << c.local_switch.value_or("<none>");
}

TEST(ApiBaseUrl, ReadsTheEnvironmentOnEveryCall) {
  app::testing::ScopedEnv env;
  // Both variables are cleared first, as the shell running the tests may have set them.
  env.set("MIREVAK_API_BASE_URL", std::nullopt);
  env.set("MIREVAK_LOCAL_DEV", std::nullopt);
  EXPECT_EQ(api_base_url(), kProductionApiBaseUrl);
  EXPECT_EQ(api_base_url().rfind("https://", 0), 0u);
  env.set("MIREVAK_LOCAL_DEV", "true");
  EXPECT_EQ(api_base_url(), kLocalDevApiBaseUrl);
  // The local switch is still on here, so this also shows that the override wins. Its trailing
  // slash must go, or the joined path would have two.
  env.set("MIREVAK_API_BASE_URL", " http://127.0.0.1:9/ ");
  EXPECT_EQ(api_base_url() + "/member/center/profile", "http://127.0.0.1:9/member/center/profile");
}

TEST(ReportUploadHeaders, FixedHeadersThenTheTrimmedBearerToken) {
  const base::http::Headers fixed = {
      {"Accept", "application/json"},
      {"User-Agent", "MirevakVorn/1.0.1"},
      {"Mirevak-Client-Version", "1.3.4"},
  };
  // Built from `fixed`, so the comparison also pins the bearer as the last header. Trimming
  // touches only the ends: the space within "tok en" stays.
  auto with_bearer = fixed;
  with_bearer.push_back({"Authorization", "Bearer tok en"});
  EXPECT_EQ(report_upload_headers(std::string("  tok en \n")), with_bearer);
  EXPECT_EQ(report_upload_headers(std::string("   ")), fixed);
  EXPECT_EQ(report_upload_headers(std::nullopt), fixed);
  // A token that cannot stand in a header is left out, never sent broken.
  EXPECT_EQ(report_upload_headers(std::string("tok\r\nX-Evil: 1")), fixed);
}

TEST(IsSuccessCode, OnlyTheInteger200OrTheText200) {
  for (const Json& yes : {Json(200), Json(200u), Json("200"), Json(" 200 ")}) EXPECT_TRUE(is_success_code(yes)) << yes;
  // 200.0 and 2e2 equal 200 as numbers but are held as floating point, and the type decides.
  for (const Json& no : {Json(200.0), Json(2e2), Json("0200"), Json("200 OK"), Json(true), Json(nullptr), Json(201),
                         Json::array({200}), Json::object()})
    EXPECT_FALSE(is_success_code(no)) << no;
  EXPECT_FALSE(is_success_code(std::nullopt));
}

TEST(NetworkErrorMessage, ConnectTimeoutOrTheClientsText) {
  using base::http::Error;
  using base::http::ErrorKind;
  EXPECT_EQ(network_error_message(Error{ErrorKind::Connect, {}, "refused"}).display(),
            "无法连接到服务器，请检查网络连接");
  EXPECT_EQ(network_error_message(Error{ErrorKind::Timeout, {}, "slow"}).display(), "请求超时，请稍后重试");
  EXPECT_EQ(network_error_message(Error{ErrorKind::Other, {}, "boom"}).display(), "网络请求异常: boom");
}

TEST(MemberHeaders, JsonHeadersThenTheBearer) {
  const base::http::Headers fixed = {
      {"Content-Type", "application/json"},
      {"Accept", "application/json"},
      {"User-Agent", "MirevakVorn/1.0.1"},
      {"Mirevak-Client-Version", "1.3.4"},
  };
  auto with = [&](std::string value) {
    auto headers = fixed;
    headers.push_back({"Authorization", std::move(value)});
    return headers;
  };
  EXPECT_EQ(default_headers(std::string(" t ")), with("Bearer t"));
  EXPECT_EQ(default_headers(std::string(" ")), fixed);
  EXPECT_EQ(default_headers(std::nullopt), fixed);
  // The gateway's key is always attempted.
  EXPECT_EQ(gateway_headers(" k "), with("Bearer k"));
  // An empty key still gives a header, where default_headers leaves it out for a blank token. The
  // control character below is not trimmed and cannot stand in a header, so there the header is
  // dropped.
  EXPECT_EQ(gateway_headers(""), with("Bearer "));
  EXPECT_EQ(gateway_headers("k\n"), with("Bearer k"));
  EXPECT_EQ(gateway_headers("k\x01"), fixed);
}

TEST(GatewayUrls, OverridesLoseTrailingSlashes) {
  app::testing::ScopedEnv env;
  // The two addresses are resolved apart: with no override of its own the models address follows
  // the local switch, while the other keeps its override.
  env.set("MIREVAK_GATEWAY_MODELS_URL", std::nullopt);
  env.set("MIREVAK_GATEWAY_API_BASE_URL", "http://127.0.0.1:1/api/v1/");
  env.set("MIREVAK_LOCAL_DEV", "1");
  EXPECT_EQ(gateway_models_url(), "http://127.0.0.1:8085/api/models");
  EXPECT_EQ(gateway_api_base_url(), "http://127.0.0.1:1/api/v1");
}

TEST(MirevakRequest, AnswersTheEnvelopeOrOneTextPerFailure) {
  mirevak::testing::FakeService service;
  app::testing::ScopedEnv env;
  // The extra slashes must be cut, or the target checked below would not be plain /m.
  env.set("MIREVAK_API_BASE_URL", service.base_url() + "//");
  using mirevak::testing::ScriptedReply;
  struct Case {
    ScriptedReply reply;
    std::string failure;
  };
  // A failing status answers with the body's text, decoded by its charset: byte 0xff in ISO-8859-1
  // becomes c3 bf in UTF-8. An empty msg is shown as it is, while a null or absent one gives the
  // default text. A msg of the wrong type fails the parse even when the code is 200.
  const std::vector<Case> cases = {
      {{401, "token expired", "text/plain"}, "HTTP 401: token expired"},
      {{204, "", "text/plain"}, "解析响应失败: "},
      {{200, R"({"code": 500, "msg": ""})"}, ""},
      {{200, R"({"code": 500, "msg": null})"}, "请求失败"},
      {{200, R"({"code": 200.0, "data": 1})"}, "请求失败"},
      {{200, R"({"code": "0200", "msg": "拒绝"})"}, "拒绝"},
      {{200, R"({"code": 200, "msg": 5})"}, "解析响应失败: "},
      {{200, R"({"code": 200} x)"}, "解析响应失败: "},
      {{500, "\xff", "text/plain; charset=ISO-8859-1"}, "HTTP 500: \xc3\xbf"},
  };
  // The replies share one route and are served in the order queued, so the second loop must keep
  // the order of the first.
  for (const auto& c : cases) service.reply("POST", "/m", c.reply);
  for (const auto& c : cases) {
    auto answer = mirevak_request("POST", "/m", Json{{"a", 1}}, std::string("tok"));
    ASSERT_FALSE(answer) << c.reply.body;
    const std::string text = answer.error().display();
    // The parser's own words stand between the prefix and the body and are left open.
    if (c.failure.starts_with("解析响应失败: ")) {
      EXPECT_EQ(text.rfind(c.failure, 0), 0u) << text;
      EXPECT_NE(text.find("; body=" + c.reply.body), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.failure) << c.reply.body;
    }
  }
  const auto sent = service.requests().at(0);
  EXPECT_EQ(sent.target, "/m");
  EXPECT_EQ(sent.body, R"({"a":1})");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");

  service.reply("GET", "/ok", ScriptedReply{200, R"({"code": " 200 ", "msg": "ok", "data": {"b": 2, "a": 1}})"});
  auto ok = mirevak_request("GET", "/ok", std::nullopt, std::nullopt);
  ASSERT_TRUE(ok) << ok.error().display();
  // With b before a, this shows that the data keeps the order in which it was received.
  EXPECT_EQ(json::dump_compact(*ok->data), R"({"b":2,"a":1})");
  EXPECT_FALSE(service.requests().back().has_header("Authorization"));
}

TEST(IsAuthExpiredError, StatusWordsAndPhrases) {
  for (const char* yes : {"HTTP 401: x", "HTTP 403: ", "UnAuthorized", "FORBIDDEN request", "TOKEN INVALID",
                          "Invalid Token", "token 无效", "Token无效", "未登录", "登录已过期", "请重新登录"})
    EXPECT_TRUE(is_auth_expired_error(AppError::message(yes))) << yes;
  // The status must be in capitals and complete, though the words above match in any case; "token"
  // alone is not enough.
  for (const char* no : {"http 401", "HTTP 40", "无法连接到服务器，请检查网络连接", "token", ""})
    EXPECT_FALSE(is_auth_expired_error(AppError::message(no))) << no;
  // The text decides, not the kind of error.
  EXPECT_TRUE(is_auth_expired_error(AppError::invalid_input("未登录")));
}

}  // namespace
}  // namespace mirevak::member
