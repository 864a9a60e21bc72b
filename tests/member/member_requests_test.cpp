// The member service's address, upload headers, success codes and network
// failure texts.
#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "member/envelope.h"
#include "member/headers.h"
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
  env.set("MIREVAK_API_BASE_URL", std::nullopt);
  env.set("MIREVAK_LOCAL_DEV", std::nullopt);
  EXPECT_EQ(api_base_url(), kProductionApiBaseUrl);
  EXPECT_EQ(api_base_url().rfind("https://", 0), 0u);
  env.set("MIREVAK_LOCAL_DEV", "true");
  EXPECT_EQ(api_base_url(), kLocalDevApiBaseUrl);
  env.set("MIREVAK_API_BASE_URL", " http://127.0.0.1:9/ ");
  EXPECT_EQ(api_base_url() + "/member/center/profile", "http://127.0.0.1:9/member/center/profile");
}

TEST(ReportUploadHeaders, FixedHeadersThenTheTrimmedBearerToken) {
  const base::http::Headers fixed = {
      {"Accept", "application/json"},
      {"User-Agent", "MirevakVorn/1.0.1"},
      {"Mirevak-Client-Version", "1.3.4"},
  };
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
  for (const Json& no : {Json(200.0), Json(2e2), Json("0200"), Json("200 OK"), Json(true), Json(nullptr), Json(201),
                         Json::array({200}), Json::object()})
    EXPECT_FALSE(is_success_code(no)) << no;
  EXPECT_FALSE(is_success_code(std::nullopt));
}

TEST(NetworkErrorMessage, ConnectTimeoutOrTheClientsText) {
  using base::http::Error;
  using base::http::ErrorKind;
  EXPECT_EQ(network_error_message(Error{ErrorKind::Connect, {}, "refused"}).display(), "无法连接到服务器，请检查网络连接");
  EXPECT_EQ(network_error_message(Error{ErrorKind::Timeout, {}, "slow"}).display(), "请求超时，请稍后重试");
  EXPECT_EQ(network_error_message(Error{ErrorKind::Other, {}, "boom"}).display(), "网络请求异常: boom");
}

}  // namespace
}  // namespace mirevak::member
