#include "app/diagnostics/crash_reporting.h"

#include <gtest/gtest.h>

#include "app/captured_log.h"
#include "app/temp_home.h"
#include "fakes/fake_service.h"

namespace mirevak::app {
namespace {

using mirevak::testing::FakeService;
using mirevak::testing::ScriptedReply;

TEST(SentryDsn, ReadsTheStoreEndpointAndTheKeys) {
  struct Case {
    std::string dsn, store_url, key, secret;
  };
  const std::vector<Case> cases = {
      {"https://abc@o1.ingest.example.com/42", "https://o1.ingest.example.com/api/42/store/", "abc", ""},
      {"https://abc:def@errors.example.com:8443/base/path/7", "https://errors.example.com:8443/base/path/api/7/store/",
       "abc", "def"},
      {"HTTP://k@127.0.0.1:9000/3/", "http://127.0.0.1:9000/api/3/store/", "k", ""},
  };
  for (const auto& c : cases) {
    auto dsn = parse_sentry_dsn(c.dsn);
    ASSERT_TRUE(dsn) << c.dsn << ": " << dsn.error().display();
    EXPECT_EQ(dsn->store_url(), c.store_url);
    EXPECT_EQ(dsn->public_key, c.key);
    EXPECT_EQ(dsn->secret_key, c.secret);
  }
}

TEST(SentryDsn, RefusesWhatIsNotADsnWithoutRepeatingTheKey) {
  for (const char* bad : {"", "not a dsn", "https://o1.example.com/42", "https://secretkey@o1.example.com",
                          "https://secretkey@/42", "ftp://secretkey@example.com/1", "http://secretkey@example.com/1",
                          "https://secretkey@example.com/1?x=y", "https://:secretkey@example.com/1"}) {
    auto dsn = parse_sentry_dsn(bad);
    ASSERT_FALSE(dsn) << bad;
    EXPECT_EQ(dsn.error().display().find("secretkey"), std::string::npos) << dsn.error().display();
  }
}

SentryDsn dsn_of(const FakeService& service) {
  return *parse_sentry_dsn("http://pub:sec@127.0.0.1:" + std::to_string(service.port()) + "/7");
}

TEST(CrashReporter, SendsMessageEventsToTheStoreEndpoint) {
  FakeService service;
  service.reply("POST", "/api/7/store/", ScriptedReply{200, R"({"id":"x"})"});
  CrashReporter reporter(dsn_of(service));
  reporter.set_user("Li");
  reporter.capture_message("page failed", CrashLevel::Warning, {{"log.target", "frontend.chat"}});
  reporter.capture_message(" second\n", CrashLevel::Error);
  ASSERT_TRUE(reporter.flush(std::chrono::seconds(10)));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto auth = requests[0].header("X-Sentry-Auth").value_or("");
  EXPECT_EQ(auth.rfind("Sentry sentry_version=7, ", 0), 0u) << auth;
  EXPECT_NE(auth.find("sentry_key=pub"), std::string::npos);
  EXPECT_NE(auth.find("sentry_secret=sec"), std::string::npos);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");

  const Json first = *json::parse(requests[0].body);
  EXPECT_EQ(first["level"], "warning");
  EXPECT_EQ(first["message"]["formatted"], "page failed");
  EXPECT_EQ(first["release"], "MirevakVorn@1.3.4");
  EXPECT_EQ(first["environment"], "production");
  EXPECT_EQ(first["tags"], (Json{{"log.target", "frontend.chat"}}));
  EXPECT_EQ(first["user"], (Json{{"username", "Li"}}));
  EXPECT_EQ(first["event_id"].get<std::string>().size(), 32u);

  // The tag went with its own event only.
  const Json second = *json::parse(requests[1].body);
  EXPECT_EQ(second["level"], "error");
  EXPECT_EQ(second["message"]["formatted"], " second\n");
  EXPECT_FALSE(second.contains("tags"));
  EXPECT_NE(first["event_id"], second["event_id"]);
}

TEST(CrashReporter, AServiceThatIsDownLosesTheEventsQuietly) {
  SentryDsn dsn;
  {
    FakeService gone;
    dsn = dsn_of(gone);
  }
  CrashReporter reporter(dsn);
  reporter.capture_message("lost", CrashLevel::Error);
  EXPECT_TRUE(reporter.flush(std::chrono::seconds(10)));
}

class StartCrashReporting : public ::testing::Test {
 protected:
  ~StartCrashReporting() override { stop_crash_reporting(); }
  testing::ScopedEnv env_;
};

TEST_F(StartCrashReporting, StaysOffWithoutAUsableDsn) {
  testing::CapturedLog log(kObservabilityLogTarget);
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    env_.set("SENTRY_DSN", value);
    EXPECT_EQ(start_crash_reporting(), nullptr);
  }
  EXPECT_TRUE(log.records().empty());

  env_.set("SENTRY_DSN", "http://topsecret@example.com/1");
  EXPECT_EQ(start_crash_reporting(), nullptr);
  EXPECT_EQ(active_crash_reporter(), nullptr);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, spdlog::level::warn);
  EXPECT_EQ(log.messages()[0].find("topsecret"), std::string::npos) << log.messages()[0];
}

TEST_F(StartCrashReporting, ATrimmedDsnStartsTheActiveReporter) {
  FakeService service;
  env_.set("SENTRY_DSN", "  http://k@127.0.0.1:" + std::to_string(service.port()) + "/9 \n");
  auto reporter = start_crash_reporting();
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(active_crash_reporter(), reporter);
  reporter->capture_message("hello", CrashLevel::Warning);
  ASSERT_TRUE(reporter->flush(std::chrono::seconds(10)));
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].path, "/api/9/store/");
  stop_crash_reporting();
  EXPECT_EQ(active_crash_reporter(), nullptr);
}

}  // namespace
}  // namespace mirevak::app

namespace mirevak::app {
namespace {

TEST(CrashReportingUser, NamesTheMemberOnlyWhileTheSavedTokenIsUsable) {
  auto saved = [](std::optional<std::string> token, std::optional<Json> info) -> Result<records::MirevakAuthState> {
    return records::MirevakAuthState{std::move(token), std::move(info)};
  };
  const Json member = Json::parse(R"({"nickName": "  Ann  "})");
  // "a.e30.c" carries no expiry, so it counts as usable; "a.c" is malformed.
  EXPECT_EQ(crash_reporting_user(saved("a.e30.c", member)), "Ann");
  EXPECT_EQ(crash_reporting_user(saved("a.c", member)), std::nullopt);
  EXPECT_EQ(crash_reporting_user(saved(" ", member)), std::nullopt);
  EXPECT_EQ(crash_reporting_user(saved(std::nullopt, member)), std::nullopt);
  EXPECT_EQ(crash_reporting_user(saved("a.e30.c", std::nullopt)), std::nullopt);
  EXPECT_EQ(crash_reporting_user(fail(AppError::message("unreadable"))), std::nullopt);
}

}  // namespace
}  // namespace mirevak::app
