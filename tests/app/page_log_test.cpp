#include "app/diagnostics/page_log.h"

#include <gtest/gtest.h>

#include "app/captured_log.h"
#include "fakes/fake_service.h"

namespace mirevak::app {
namespace {

using mirevak::testing::FakeService;
using mirevak::testing::ScriptedReply;

TEST(PageLogLevel, MapsTheLevelTextAndWhatIsForwarded) {
  struct Case {
    const char* text;
    spdlog::level::level_enum level;
    std::optional<CrashLevel> forwarded;
  };
  const std::vector<Case> cases = {
      {"error", spdlog::level::err, CrashLevel::Error},   {" ERROR ", spdlog::level::err, CrashLevel::Error},
      {"warn", spdlog::level::warn, CrashLevel::Warning}, {"  WARNING\n", spdlog::level::warn, CrashLevel::Warning},
      {"Debug", spdlog::level::debug, std::nullopt},      {"trace", spdlog::level::trace, std::nullopt},
      {"info", spdlog::level::info, std::nullopt},        {"verbose", spdlog::level::info, std::nullopt},
      {"fatal", spdlog::level::info, std::nullopt},       {"", spdlog::level::info, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto mapped = page_log_level(c.text);
    EXPECT_EQ(mapped.level, c.level) << c.text;
    EXPECT_EQ(mapped.forwarded, c.forwarded) << c.text;
  }
}

TEST(PageLogTarget, TrimmedOrFrontend) {
  EXPECT_EQ(page_log_target(std::nullopt), "frontend");
  EXPECT_EQ(page_log_target(std::string("   ")), "frontend");
  EXPECT_EQ(page_log_target(std::string(" chat.view ")), "chat.view");
}

TEST(AppLog, WritesTheMessageUnchangedUnderThePagesTarget) {
  testing::CapturedLog frontend("frontend");
  testing::CapturedLog custom("page.settings");
  EXPECT_TRUE(app_log(" WARNING ", "  spaced {} text\n", std::nullopt));
  EXPECT_TRUE(app_log("verbose", "plain", std::string("  page.settings ")));
  EXPECT_TRUE(app_log("debug", "dropped at level info", std::nullopt));

  const auto records = frontend.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  EXPECT_EQ(records[0].message, "  spaced {} text\n");
  ASSERT_EQ(custom.records().size(), 1u);
  EXPECT_EQ(custom.records()[0].level, spdlog::level::info);
}

// Warnings and errors reach crash reporting with the target as a tag, also
// when the log itself drops them.
TEST(AppLog, ForwardsWarningsAndErrorsToTheActiveReporter) {
  FakeService service;
  service.reply("POST", "/api/5/store/", ScriptedReply{200, "{}"});
  auto reporter =
      std::make_shared<CrashReporter>(*parse_sentry_dsn("http://k@127.0.0.1:" + std::to_string(service.port()) + "/5"));
  set_active_crash_reporter(reporter);
  auto frontend = logger("frontend");
  const auto level_before = frontend->level();
  frontend->set_level(spdlog::level::off);

  app_log("Error", "boom", std::nullopt);
  app_log("info", "not forwarded", std::nullopt);
  app_log("warn", "careful", std::string(" page.chat "));

  frontend->set_level(level_before);
  set_active_crash_reporter(nullptr);
  ASSERT_TRUE(reporter->flush(std::chrono::seconds(10)));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  const Json first = *json::parse(requests[0].body);
  const Json second = *json::parse(requests[1].body);
  EXPECT_EQ(first["level"], "error");
  EXPECT_EQ(first["message"]["formatted"], "boom");
  EXPECT_EQ(first["tags"], (Json{{"log.target", "frontend"}}));
  EXPECT_EQ(second["level"], "warning");
  EXPECT_EQ(second["tags"], (Json{{"log.target", "page.chat"}}));
}

}  // namespace
}  // namespace mirevak::app
