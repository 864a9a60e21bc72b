#include "app/windows/main_window.h"

#include <optional>
#include <stop_token>

#include <gtest/gtest.h>

#include "app/main_queue.h"
#include "app/scripted_host.h"
#include "base/async/timer.h"
#include "base/async_support.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {
namespace {

using namespace std::chrono_literals;
using base::testing::run_ready;
using base::testing::start;

using testing::window;

TEST(MainWindowLabel, MainOrRecoveryPrefix) {
  struct Case {
    const char* label;
    bool main;
  };
  const Case cases[] = {{"main", true},           {"main-recovery-1", true}, {"main-recovery-12", true},
                        {"main-recovery-", true}, {"Main", false},           {"mainly", false},
                        {"recharge", false},      {"main-recover-1", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_main_window_label(c.label), c.main) << c.label;
}

TEST(FindMainWindow, PrefersCurrentThenMainThenAnyMainLabel) {
  platform::HeadlessHost host(-1, -1);
  MainWindowTracker tracker;
  EXPECT_EQ(find_main_window(host, tracker), std::nullopt);

  ASSERT_TRUE(host.create_window(window("recharge")));
  EXPECT_EQ(find_main_window(host, tracker), std::nullopt) << "a window without a main label never serves";

  ASSERT_TRUE(host.create_window(window("main-recovery-2")));
  EXPECT_EQ(find_main_window(host, tracker), "main-recovery-2") << "current \"main\" missing: any main label";

  ASSERT_TRUE(host.create_window(window("main")));
  EXPECT_EQ(find_main_window(host, tracker), "main");

  tracker.set_main_window_label("main-recovery-2");
  EXPECT_EQ(find_main_window(host, tracker), "main-recovery-2");
  EXPECT_TRUE(tracker.is_current_main_window("main-recovery-2"));
  EXPECT_FALSE(tracker.is_current_main_window("main"));

  tracker.set_main_window_label("main-recovery-7");  // gone
  EXPECT_EQ(find_main_window(host, tracker), "main");
}

class StartupReveal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.create_window(window("main", false)));
    ASSERT_TRUE(host_.minimize_window("main"));
  }
  bool revealed() const { return host_.is_visible("main") && !host_.is_minimized("main"); }

  platform::HeadlessHost host_{-1, -1};
  MainWindowTracker tracker_;
};

TEST_F(StartupReveal, OnlyTheFirstMilestoneAfterArmingReveals) {
  record_startup_milestone(host_, tracker_, kRendererLoadMilestone);
  EXPECT_FALSE(revealed()) << "not armed yet";

  tracker_.set_startup_reveal_pending();
  record_startup_milestone(host_, tracker_, kRendererLoadMilestone);
  EXPECT_TRUE(revealed());

  ASSERT_TRUE(host_.hide_window("main"));
  record_startup_milestone(host_, tracker_, kStartupFallbackMilestone);
  EXPECT_FALSE(host_.is_visible("main")) << "the reveal is used up";
}

TEST_F(StartupReveal, RevealIsUsedUpWithoutAMainWindow) {
  platform::HeadlessHost empty(-1, -1);
  tracker_.set_startup_reveal_pending();
  record_startup_milestone(empty, tracker_, kRendererLoadMilestone);
  record_startup_milestone(host_, tracker_, kStartupFallbackMilestone);
  EXPECT_FALSE(host_.is_visible("main"));
}

TEST_F(StartupReveal, FallbackRevealsAfterFiveSecondsUnlessThePageLoadedFirst) {
  asio::io_context io;
  base::ManualSleeper sleeper;
  testing::MainQueue main;
  tracker_.set_startup_reveal_pending();
  start(io, [&]() -> asio::awaitable<void> { co_await startup_fallback(host_, tracker_, sleeper, main.poster()); });
  run_ready(io);

  sleeper.advance(4999ms);
  run_ready(io);
  EXPECT_EQ(main.drain(), 0);
  EXPECT_FALSE(revealed());

  sleeper.advance(1ms);
  run_ready(io);
  EXPECT_EQ(main.drain(), 1);
  EXPECT_TRUE(revealed());
  EXPECT_EQ(sleeper.requested(), std::vector<std::chrono::milliseconds>{5000ms});
}

TEST_F(StartupReveal, FallbackDoesNothingAfterThePageLoaded) {
  asio::io_context io;
  base::ManualSleeper sleeper;
  testing::MainQueue main;
  tracker_.set_startup_reveal_pending();
  start(io, [&]() -> asio::awaitable<void> { co_await startup_fallback(host_, tracker_, sleeper, main.poster()); });
  run_ready(io);

  record_startup_milestone(host_, tracker_, kRendererLoadMilestone);
  ASSERT_TRUE(revealed());
  ASSERT_TRUE(host_.hide_window("main"));  // the user sent it to the tray

  sleeper.advance(5000ms);
  run_ready(io);
  main.drain();
  EXPECT_FALSE(host_.is_visible("main"));
}

TEST(RevealMainWindow, ShowsRestoresAndAnswersWhetherShowingWorked) {
  platform::HeadlessHost host(-1, -1);
  ASSERT_TRUE(host.create_window(window("main", false)));
  ASSERT_TRUE(host.minimize_window("main"));
  EXPECT_TRUE(reveal_main_window(host, "main", "test"));
  EXPECT_TRUE(host.is_visible("main"));
  EXPECT_FALSE(host.is_minimized("main"));
  EXPECT_FALSE(reveal_main_window(host, "main-recovery-1", "test"));
}

}  // namespace
}  // namespace mirevak::app
