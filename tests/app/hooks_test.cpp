/*
 * Checks what happens when a window is closed, an exit is requested or a page finishes loading,
 * with close-to-tray on and off. The fixture installs the real hooks on a headless host and goes
 * through close_window, while the other tests call the hook functions directly. A close or exit
 * hook answers true to prevent the action and false to let it go ahead. The tracker decides which
 * window counts as the main one.
 */
#include "app/shell/hooks.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/captured_log.h"
#include "app/scripted_host.h"
#include "app/shell/quitting.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {
namespace {

using ::testing::ElementsAre;

using testing::window;

// The application's hooks on a headless host, with the close-to-tray setting
// under the test's control and the exits that went ahead recorded.
class LifecycleHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* label : {"main", "main-recovery-1", "recharge"}) ASSERT_TRUE(host_.create_window(window(label)));
    platform::HostHooks hooks;
    // The setting is read through a lambda at the time of a close or exit, so a test may change
    // minimize_to_tray_ after SetUp.
    install_lifecycle_hooks(
        hooks, LifecycleHookPorts{host_, tracker_, [this] { return minimize_to_tray_; }, [] { return std::nullopt; }});
    // The installed hook is copied out before its slot is overwritten, and the wrapper passes its
    // answer on unchanged. A prevented exit leaves no trace in exits_, so an empty list means the
    // application stayed.
    auto decide = hooks.exit_requested;
    hooks.exit_requested = [this, decide](std::optional<int> code) {
      const bool prevent = decide(code);
      if (!prevent) exits_.push_back(code);
      return prevent;
    };
    host_.set_hooks(hooks);
  }

  platform::HeadlessHost host_{-1, -1};
  MainWindowTracker tracker_;
  bool minimize_to_tray_ = true;
  std::vector<std::optional<int>> exits_;
};

TEST_F(LifecycleHooks, ClosingTheMainWindowHidesItInTheTray) {
  // Confirms that the tray seen at the end was created by the close itself. close_window answers
  // true even though the window is kept.
  ASSERT_FALSE(host_.has_tray());
  ASSERT_TRUE(host_.close_window("main"));
  EXPECT_TRUE(host_.window_exists("main"));
  EXPECT_FALSE(host_.is_visible("main"));
  EXPECT_TRUE(host_.has_tray()) << "created before hiding when showInTray left it out";
  EXPECT_TRUE(exits_.empty());
}

// With no tray to bring it back, a hidden or minimised window would leave no
// way to quit: closing it ends the application.
TEST(CloseToTray, WithoutATrayHostClosingTheMainWindowQuits) {
  platform::HeadlessHost inner(-1, -1);
  testing::ScriptedHost host(inner);
  host.refuse_tray("no tray host: no StatusNotifierWatcher on the session bus");
  ASSERT_TRUE(host.create_window(window("main")));
  std::vector<std::optional<int>> exits;
  platform::HostHooks hooks;
  hooks.exit_requested = [&exits](std::optional<int> code) {
    exits.push_back(code);
    return false;
  };
  // The recording hook sits on the inner host, so an exit asked for through the scripted host must
  // be passed on to arrive here.
  inner.set_hooks(hooks);
  MainWindowTracker tracker;
  const LifecycleHookPorts ports{host, tracker, [] { return true; }, [] { return std::nullopt; }};
  testing::CapturedLog log(kAppLogTarget);

  // Calls the hook directly: false lets the close go ahead, and the exit with code 0 has been
  // requested by the time it returns.
  EXPECT_FALSE(on_main_window_close_requested(ports, "main"));
  EXPECT_THAT(exits, ElementsAre(std::optional<int>(0)));
  EXPECT_FALSE(host.is_minimized("main"));
  EXPECT_EQ(log.count("Failed to create tray before hiding window: no tray host: no StatusNotifierWatcher on the "
                      "session bus"),
            1u);
}

TEST_F(LifecycleHooks, WithoutCloseToTrayClosingTheMainWindowExitsWithZero) {
  minimize_to_tray_ = false;
  // With the setting off the window really goes, and the exit is asked for once with an explicit
  // 0, not with an empty code.
  ASSERT_TRUE(host_.close_window("main"));
  EXPECT_FALSE(host_.window_exists("main"));
  EXPECT_THAT(exits_, ElementsAre(std::optional<int>(0)));
  EXPECT_FALSE(host_.has_tray());
}

TEST_F(LifecycleHooks, OtherWindowsCloseAsUsual) {
  // "recharge" is no main window; the recovery window is not the current one.
  for (const char* label : {"recharge", "main-recovery-1"}) {
    ASSERT_TRUE(host_.close_window(label));
    EXPECT_FALSE(host_.window_exists(label)) << label;
  }
  EXPECT_TRUE(exits_.empty());
  EXPECT_FALSE(host_.has_tray());
}

TEST_F(LifecycleHooks, TheCurrentRecoveryWindowIsTheOneKeptInTheTray) {
  tracker_.set_main_window_label("main-recovery-1");
  ASSERT_TRUE(host_.close_window("main-recovery-1"));
  EXPECT_TRUE(host_.window_exists("main-recovery-1"));
  EXPECT_FALSE(host_.is_visible("main-recovery-1"));
  // The label "main" carries no privilege of its own: once the tracker names another window, this
  // one closes for good.
  ASSERT_TRUE(host_.close_window("main"));
  EXPECT_FALSE(host_.window_exists("main"));
}

TEST(ExitRequested, OnlyAnImplicitExitInTrayModeIsPrevented) {
  struct Case {
    std::optional<int> code;
    bool tray_mode;
    bool prevented;
  };
  // An empty code is an implicit exit, a number an explicit one. Tray mode holds back just the
  // first row; an explicit 0 goes through like 3, so zero must not be treated as "no code".
  const Case cases[] = {
      {std::nullopt, true, true}, {std::nullopt, false, false}, {0, true, false}, {3, true, false}, {0, false, false},
  };
  testing::CapturedLog log(kAppLogTarget);
  for (const auto& c : cases) {
    EXPECT_EQ(on_exit_requested([&] { return c.tray_mode; }, c.code), c.prevented)
        << c.code.value_or(-1) << " " << c.tray_mode;
  }
  EXPECT_EQ(log.count("Preventing implicit exit while tray mode is enabled"), 1u);
}

TEST(PageLoad, OnlyTheWindowMainRecordsRendererLoad) {
  platform::HeadlessHost host(-1, -1);
  auto hidden = window("main");
  hidden.visible = false;
  ASSERT_TRUE(host.create_window(hidden));
  MainWindowTracker tracker;
  // The pending reveal is what lets a page load show the hidden window. The other two labels go
  // first, because once "main" has loaded the window is visible and their calls could prove
  // nothing.
  tracker.set_startup_reveal_pending();

  on_page_load(host, tracker, "main-recovery-1");
  on_page_load(host, tracker, "recharge");
  EXPECT_FALSE(host.is_visible("main"));
  on_page_load(host, tracker, "main");
  EXPECT_TRUE(host.is_visible("main"));
}

// Answers 0 when the hooks keep the application in the tray before
// app_quitting is set and stand aside after.
int hooks_around_quitting() {
  platform::HeadlessHost host(-1, -1);
  (void)host.create_window(window("main"));
  MainWindowTracker tracker;
  LifecycleHookPorts ports{host, tracker, [] { return true; }, [] { return std::nullopt; }};
  // Before quitting both hooks must prevent, hence &&. Afterwards neither may, hence ||: one hook
  // still answering true makes `after` true and the result 1.
  const bool before = on_main_window_close_requested(ports, "main") && on_exit_requested([] { return true; }, {});
  set_app_quitting();
  const bool after = on_main_window_close_requested(ports, "main") || on_exit_requested([] { return true; }, {});
  return before && !after ? 0 : 1;
}

// app_quitting is set for good, so this runs in a child process.
TEST(QuittingHooksDeathTest, OnceQuittingTheHooksStandAside) {
  // In this style the child starts the test binary afresh instead of just forking, so it does not
  // depend on threads left by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(hooks_around_quitting()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mirevak::app
