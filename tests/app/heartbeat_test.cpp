/*
 * Moves a fake clock past a silent page and checks which reloads, recovery windows and log lines
 * the watchdog produces. Many tests call watchdog_tick directly; two run the real coroutine with a
 * manual sleeper and a hand-drained main queue. Silence leads to a reload, then up to three
 * recovery windows, then a pause; a ping from a recovery window gives it the main role. The
 * watchdog must be armed with set_last_heartbeat_now before the clock moves, or it stays idle.
 */
#include "app/shell/heartbeat.h"

#include <stop_token>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/captured_log.h"
#include "app/main_queue.h"
#include "app/scripted_host.h"
#include "base/async/timer.h"
#include "base/async_support.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

const base::TimePoint kStart = base::from_unix_millis(1'765'000'000'000);

// host_ is built from inner_, and heartbeat_ from tracker_ and clock_. Members are initialised in
// declaration order, so those three must stay above their users.
class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.hold_pages();
    platform::WindowConfig main;
    main.label = "main";
    main.x = 40;
    main.y = 30;
    main.width = 1000;
    main.height = 700;
    ASSERT_TRUE(host_.create_window(main));
    platform::HostHooks hooks;
    // Installed after "main" exists. Creating a recovery window adds no entry, so an entry in
    // reloads_ stands for a page that was reloaded.
    hooks.page_loaded = [this](std::string_view label) { reloads_.emplace_back(label); };
    host_.set_hooks(hooks);
  }

  void tick_after(std::chrono::milliseconds wait) {
    clock_.advance(wait);
    heartbeat_.watchdog_tick(host_, std::nullopt);
  }
  // Keeps the order in which the host lists its windows; the ElementsAre checks and the back() in
  // the timeline depend on it.
  std::vector<std::string> recovery_windows() const {
    std::vector<std::string> out;
    for (auto& label : host_.window_labels())
      if (label.starts_with(kRecoveryWindowPrefix)) out.push_back(label);
    return out;
  }
  // Drives a stale heartbeat through the reload to the first recovery window.
  void escalate_to_first_recovery_window() {
    heartbeat_.set_last_heartbeat_now();
    tick_after(25s);
    tick_after(12s);
    ASSERT_THAT(recovery_windows(), ElementsAre("main-recovery-1"));
  }

  platform::HeadlessHost inner_{-1, -1};
  // A desktop host's windows hold pages; the headless host's alone do not.
  testing::ScriptedHost host_{inner_};
  base::FakeClock clock_{kStart};
  MainWindowTracker tracker_;
  RendererHeartbeat heartbeat_{tracker_, clock_};
  std::vector<std::string> reloads_;
  testing::CapturedLog log_{kAppLogTarget};
};

TEST_F(HeartbeatTest, StaleFromTwentyFiveSecondsOn) {
  heartbeat_.set_last_heartbeat_now();
  // 24,999 ms is one short of the limit. The next tick sees exactly 25,000 ms, so the limit itself
  // already counts as stale.
  tick_after(24'999ms);
  EXPECT_TRUE(reloads_.empty());
  tick_after(1ms);
  EXPECT_THAT(reloads_, ElementsAre("main"));
  EXPECT_EQ(heartbeat_.last_reload_ms(), heartbeat_.now_millis());
  EXPECT_EQ(log_.count("Renderer heartbeat is stale; reloading main window main"), 1u);
}

TEST_F(HeartbeatTest, NeverArmedWatchdogDoesNothing) {
  tick_after(3600s);
  EXPECT_TRUE(reloads_.empty());
  EXPECT_TRUE(recovery_windows().empty());
}

// A headless program has windows but no page in them: left idle, it neither
// reloads nor creates recovery windows, whatever the heartbeat's age.
TEST_F(HeartbeatTest, NoWatchOverWindowsWithoutPages) {
  asio::io_context io;
  base::ManualSleeper sleeper;
  testing::MainQueue main;
  std::stop_source stop;
  heartbeat_.set_last_heartbeat_now();
  bool ended = false;
  base::testing::start(io, [&]() -> asio::awaitable<void> {
    co_await heartbeat_.watchdog(inner_, sleeper, main.poster(), std::nullopt, stop.get_token());
    // Reached without a stop request, which comes at the very end: the loop returns by itself when
    // the host it was given holds no pages.
    ended = true;
  });
  base::testing::run_ready(io);
  // 120 steps of 5 s make 600 s, well past the 220 s in which a silent page uses up its recovery
  // windows. The direct tick checks watchdog_tick too, as the loop has ended.
  for (int seconds = 0; seconds < 600; seconds += 5) {
    clock_.advance(5s);
    sleeper.advance(5s);
    base::testing::run_ready(io);
    main.drain();
    heartbeat_.watchdog_tick(inner_, std::nullopt);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(sleeper.sleeping(), 0u);
  EXPECT_TRUE(reloads_.empty());
  EXPECT_TRUE(recovery_windows().empty());
  EXPECT_EQ(heartbeat_.last_reload_ms(), 0u);
  EXPECT_EQ(log_.count("Renderer heartbeat is stale"), 0u);
  stop.request_stop();
}

TEST_F(HeartbeatTest, RecoveryWindowComesTwelveSecondsAfterTheReload) {
  heartbeat_.set_last_heartbeat_now();
  tick_after(25s);
  tick_after(11'999ms);
  EXPECT_TRUE(recovery_windows().empty());
  tick_after(1ms);
  EXPECT_THAT(recovery_windows(), ElementsAre("main-recovery-1"));
  EXPECT_EQ(heartbeat_.rebuild_count(), 1u);
  EXPECT_EQ(tracker_.current_main_window_label(), "main") << "the role moves only with the new page's heartbeat";
  EXPECT_THAT(reloads_, ElementsAre("main"));
}

TEST_F(HeartbeatTest, RecoveryWindowTakesTheOldWindowsPlaceAndState) {
  // Maximised before the escalation. The new window must carry the flag as well as the position
  // and size given in SetUp.
  ASSERT_TRUE(host_.toggle_maximize("main"));
  escalate_to_first_recovery_window();
  auto geometry = host_.geometry("main-recovery-1");
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->x, 40);
  EXPECT_EQ(geometry->y, 30);
  EXPECT_EQ(geometry->width, 1000);
  EXPECT_EQ(geometry->height, 700);
  EXPECT_TRUE(geometry->maximized);
  EXPECT_TRUE(host_.window_exists("main")) << "the old window stays until the new one pings";
}

TEST_F(HeartbeatTest, WindowInTrayOrMinimisedIsLeftAlone) {
  struct Case {
    const char* name;
    void (*put_away)(platform::Host&);
  };
  const Case cases[] = {
      {"hidden", [](platform::Host& h) { ASSERT_TRUE(h.hide_window("main")); }},
      {"minimised", [](platform::Host& h) { ASSERT_TRUE(h.minimize_window("main")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host, tracker and heartbeat keep one case out of the next. clock_ is shared and
    // keeps its advance, so the heartbeat is armed anew at the current time.
    platform::HeadlessHost inner(-1, -1);
    testing::ScriptedHost host(inner);
    host.hold_pages();
    platform::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(host.create_window(main));
    int reloads = 0;
    platform::HostHooks hooks;
    hooks.page_loaded = [&](std::string_view) { ++reloads; };
    host.set_hooks(hooks);
    c.put_away(host);

    MainWindowTracker tracker;
    RendererHeartbeat heartbeat(tracker, clock_);
    heartbeat.set_last_heartbeat_now();
    for (int i = 0; i < 40; ++i) {
      clock_.advance(5s);
      heartbeat.watchdog_tick(host, std::nullopt);
    }
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(host.window_labels().size(), 1u);
    // A recorded reload would start the 12 s wait for a recovery window although no page had been
    // reloaded.
    EXPECT_EQ(heartbeat.last_reload_ms(), 0u);
  }
}

// A page silent while its window's close waits on it (the user chose to
// wait for it) is neither reloaded nor replaced, however long the silence:
// its answer decides the close. Once the close is settled the watch goes on,
// the silence counted from then.
TEST_F(HeartbeatTest, PageAskedBeforeACloseIsLeftAlone) {
  heartbeat_.set_last_heartbeat_now();
  tick_after(20s);
  host_.ask_close_of("main");
  for (int i = 0; i < 40; ++i) tick_after(5s);
  EXPECT_TRUE(reloads_.empty());
  EXPECT_TRUE(recovery_windows().empty());
  EXPECT_EQ(heartbeat_.last_reload_ms(), 0u);

  host_.ask_close_of(std::nullopt);
  // The page has now been silent for 240 s since its heartbeat, yet nothing happens: the count
  // restarted when the close was settled, and 20 + 5 = 25 s from there bring the reload.
  tick_after(20s);
  EXPECT_TRUE(reloads_.empty());
  tick_after(5s);
  EXPECT_THAT(reloads_, ElementsAre("main"));
}

TEST_F(HeartbeatTest, WithoutAMainWindowEveryTickTriesAgain) {
  ASSERT_TRUE(host_.destroy_window("main"));
  heartbeat_.set_last_heartbeat_now();
  // This tick finds a stale heartbeat but no window, and leaves the reload time at 0. The tick at
  // 30 s therefore tries and logs again instead of waiting for a reloaded page.
  tick_after(25s);
  tick_after(5s);
  EXPECT_EQ(heartbeat_.last_reload_ms(), 0u);
  EXPECT_EQ(log_.count("Renderer heartbeat is stale, but no main window is available to reload"), 2u);
}

// The real loop against virtual time: a page silent from the start.
TEST_F(HeartbeatTest, SilentPageEscalatesReloadThreeWindowsThenPausesUntilAHeartbeat) {
  asio::io_context io;
  base::ManualSleeper sleeper;
  testing::MainQueue main;
  std::stop_source stop;
  heartbeat_.set_last_heartbeat_now();
  base::testing::start(io, [&]() -> asio::awaitable<void> {
    co_await heartbeat_.watchdog(host_, sleeper, main.poster(), std::nullopt, stop.get_token());
  });
  // Brings the coroutine to its first sleep before time moves; a sleep begun later would shift the
  // whole timeline.
  base::testing::run_ready(io);

  std::vector<std::string> timeline;
  int seconds = 0;
  // The clock moves before the sleeper, so the loop wakes to the new time. run_ready lets it post
  // its work, and drain carries that work out. The counts are taken just before drain so that a
  // change after it can be dated with the current second.
  auto run_until = [&](int until) {
    while (seconds < until) {
      seconds += 5;
      clock_.advance(5s);
      sleeper.advance(5s);
      base::testing::run_ready(io);
      const auto reloads_before = reloads_.size();
      const auto windows_before = recovery_windows().size();
      const auto pauses_before = log_.count("watchdog paused");
      main.drain();
      if (reloads_.size() > reloads_before) timeline.push_back(std::to_string(seconds) + " reload");
      if (recovery_windows().size() > windows_before)
        timeline.push_back(std::to_string(seconds) + " " + recovery_windows().back());
      if (log_.count("watchdog paused") > pauses_before) timeline.push_back(std::to_string(seconds) + " pause");
    }
  };

  run_until(600);
  // Ticks fall on multiples of 5 s. The reload at 25 allows a window from 37 on, so it comes at
  // 40. Each further step waits 60 s: windows at 100 and 160, the pause at 220, then nothing up to
  // 600.
  EXPECT_THAT(timeline, ElementsAre("25 reload", "40 main-recovery-1", "100 main-recovery-2", "160 main-recovery-3",
                                    "220 pause"));
  EXPECT_EQ(log_.count("Renderer failed to recover after 3 rebuilds; watchdog paused until next heartbeat"), 1u);

  // "main" answers again: the watchdog re-arms; window numbers keep counting.
  heartbeat_.renderer_health_ping(host_, "main");
  EXPECT_FALSE(heartbeat_.watchdog_paused());
  EXPECT_EQ(heartbeat_.rebuild_count(), 0u);
  timeline.clear();
  // Silence counts from the ping at 600: stale at 625, and the 12 s wait ends at 637, noticed at
  // 640.
  run_until(650);
  EXPECT_THAT(timeline, ElementsAre("625 reload", "640 main-recovery-4"));

  // The loop is asleep here. It needs one more run of io to leave that sleep before the sleeper
  // and queue it uses are destroyed.
  stop.request_stop();
  base::testing::run_ready(io);
  EXPECT_EQ(sleeper.sleeping(), 0u);
}

TEST_F(HeartbeatTest, FirstHeartbeatOfARecoveryWindowMakesItMainAndDestroysTheOthers) {
  escalate_to_first_recovery_window();
  tick_after(60s);
  ASSERT_THAT(recovery_windows(), ElementsAre("main-recovery-1", "main-recovery-2"));
  ASSERT_TRUE(host_.create_window([] {
    platform::WindowConfig other;
    other.label = "recharge";
    return other;
  }()));

  clock_.advance(1s);
  // The second window answers first and takes the role. "main" and "main-recovery-1" both go,
  // while "recharge" is not part of the recovery and stays.
  heartbeat_.renderer_health_ping(host_, "main-recovery-2");
  EXPECT_EQ(tracker_.current_main_window_label(), "main-recovery-2");
  EXPECT_THAT(host_.window_labels(), UnorderedElementsAre("main-recovery-2", "recharge"));
  EXPECT_TRUE(host_.is_visible("main-recovery-2"));
  EXPECT_EQ(heartbeat_.last_heartbeat_ms(), heartbeat_.now_millis());
  // With the reload time cleared, the next silence starts with a reload again, not with another
  // recovery window.
  EXPECT_EQ(heartbeat_.last_reload_ms(), 0u);
  EXPECT_EQ(heartbeat_.rebuild_count(), 0u);
  EXPECT_NE(heartbeat_.last_rebuild_ms(), 0u) << "kept across episodes";
  EXPECT_EQ(heartbeat_.recovery_window_counter(), 2u);

  // From now on the watchdog judges the new main window.
  tick_after(25s);
  EXPECT_THAT(reloads_, ElementsAre("main", "main-recovery-2"));
}

TEST_F(HeartbeatTest, HeartbeatsThatChangeNothing) {
  heartbeat_.set_last_heartbeat_now();
  const auto armed = heartbeat_.last_heartbeat_ms();
  // Without this step a heartbeat accepted from either window would store the same time as
  // `armed`, and the comparison below could not show it.
  clock_.advance(10s);
  ASSERT_TRUE(host_.create_window([] {
    platform::WindowConfig other;
    other.label = "recharge";
    return other;
  }()));
  heartbeat_.renderer_health_ping(host_, "recharge");
  heartbeat_.renderer_health_ping(host_, "main-recovery-9");  // no such window
  EXPECT_EQ(heartbeat_.last_heartbeat_ms(), armed);
  EXPECT_EQ(tracker_.current_main_window_label(), "main");
  EXPECT_TRUE(host_.window_exists("main"));
}

TEST_F(HeartbeatTest, HeartbeatOfMainTakesTheRoleBack) {
  escalate_to_first_recovery_window();
  // As after a failed destroy: "main" was only hidden.
  tracker_.set_main_window_label("main-recovery-1");
  // A hidden window still exists and can ping. Its ping moves the role back without the clean-up
  // that follows a recovery window's first ping.
  ASSERT_TRUE(host_.hide_window("main"));
  heartbeat_.renderer_health_ping(host_, "main");
  EXPECT_EQ(tracker_.current_main_window_label(), "main");
  EXPECT_TRUE(host_.window_exists("main-recovery-1")) << "a heartbeat of the current window destroys nothing";
}

}  // namespace
}  // namespace mirevak::app
