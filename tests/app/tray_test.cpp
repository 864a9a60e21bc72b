/*
 * Checks the tray from the choice of language to the effect of its menu items, using a headless
 * host in place of a desktop. The language and label functions are called with plain values. The
 * TrayItems fixture calls on_tray_activated() directly, without a running loop, and then looks at
 * the window state, the host's output and the exits its hook let through. The update_tray_menu()
 * test does need a loop on another thread, because the command waits for work done there.
 */
#include "app/windows/tray.h"

#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/scripted_host.h"
#include "app/shell/hooks.h"
#include "app/shell/quitting.h"
#include "app/temp_home.h"
#include "base/async/runtime.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {
namespace {

using ::testing::ElementsAre;

// Owns both ends. Tests use it as the host's input, ended by closing the write end, or as its
// output, read line by line.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    close_write();
    if (read >= 0) ::close(read);
  }
  // May be called again: the -1 keeps the destructor from closing a number that could belong to
  // another file by then.
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // The next whole line written (the host's writer thread sends it), or
  // what came before a few seconds passed without the line ending.
  std::string next_line() const {
    std::string out;
    char byte = 0;
    pollfd ready{read, POLLIN, 0};
    // Reading byte by byte leaves whatever follows the newline for the next call. The 5000 ms
    // limit applies to each wait, so a line that never comes fails the test instead of hanging it.
    while (::poll(&ready, 1, 5000) > 0 && ::read(read, &byte, 1) == 1) {
      out.push_back(byte);
      if (byte == '\n') break;
    }
    return out;
  }
};

using testing::window;

TEST(TrayLanguage, LangFirstThenLcAllAndOnlyLowerCaseZh) {
  using L = TrayLanguage;
  struct Case {
    std::optional<std::string_view> lang, lc_all;
    L expected;
  };
  // The first usable variable decides alone: "z" is not Chinese, and LC_ALL is not asked although
  // it says zh_CN. The match is on the start of the text, with "zh" itself the shortest that
  // counts.
  const Case cases[] = {
      {"zh_CN.UTF-8", "en_US.UTF-8", L::Chinese},
      {"en_US.UTF-8", "zh_CN", L::English},
      {std::nullopt, "zh_TW", L::Chinese},
      {"z", "zh_CN", L::English},
      {"zh", std::nullopt, L::Chinese},
      {"ZH_CN", std::nullopt, L::English},
      {"C", "zh_CN", L::English},
      {"", "zh_CN", L::English},          // set, even if empty, wins
      {"\xff\xfe", "zh_CN", L::Chinese},  // not valid text: the next variable decides
      {std::nullopt, std::nullopt, L::English},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_language(c.lang, c.lc_all), c.expected)
        << c.lang.value_or("<unset>") << " / " << c.lc_all.value_or("<unset>");
  }
}

TEST(TrayLanguage, ReadsTheEnvironment) {
  testing::ScopedEnv env;
  // Unset first, because a LANG inherited from the test run would win over LC_ALL.
  env.set("LANG", std::nullopt);
  env.set("LC_ALL", "zh_TW.UTF-8");
  EXPECT_EQ(tray_language_from_environment(), TrayLanguage::Chinese);
  env.set("LANG", "en_GB.UTF-8");
  EXPECT_EQ(tray_language_from_environment(), TrayLanguage::English);
}

TEST(TrayMenu, FiveItemsInOrderInBothLanguages) {
  auto labels = [](TrayLanguage language) {
    std::vector<std::string> out;
    for (const auto& item : tray_menu_items(language)) out.push_back(item.id + "=" + item.label);
    return out;
  };
  EXPECT_THAT(labels(TrayLanguage::English),
              ElementsAre("show_main=Show Window", "hide_to_tray=Hide to Tray", "check_update=Check for Updates",
                          "restart=Restart App", "quit=Quit"));
  EXPECT_THAT(labels(TrayLanguage::Chinese), ElementsAre("show_main=显示窗口", "hide_to_tray=隐藏到托盘",
                                                         "check_update=检查更新", "restart=重启应用", "quit=退出"));
}

// True says that a tray was built and false that one was there already.
TEST(TrayMenu, BuildsOnlyAMissingTray) {
  platform::HeadlessHost host(-1, -1);
  EXPECT_EQ(build_tray_menu(host), true);
  EXPECT_EQ(build_tray_menu(host), false);
  EXPECT_TRUE(host.has_tray());
}

// The command runs as a task and reaches the tray on the main thread.
TEST(TrayMenu, UpdateTrayMenuAnswersTrueThenFalse) {
  Pipe input;
  platform::HeadlessHost host(input.read, -1);
  std::thread main_thread([&] { host.run(); });
  {
    // The runtime is gone before the loop is stopped, so no task is left waiting for a main thread
    // that has ended.
    base::Runtime runtime;
    EXPECT_EQ(runtime.block_on(update_tray_menu(host)), true);
    EXPECT_EQ(runtime.block_on(update_tray_menu(host)), false);
  }
  input.close_write();  // end of input ends the host's loop
  main_thread.join();
  EXPECT_TRUE(host.has_tray());
}

class TrayItems : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hidden here and minimized below, so showing the window has to undo both; shown() checks for
    // both.
    ASSERT_TRUE(host_.create_window(window("main", false)));
    ASSERT_TRUE(host_.minimize_window("main"));
    platform::HostHooks hooks;
    // Returning true stops the exit. Only exits that go ahead are stored, so an empty list means
    // that none did.
    hooks.exit_requested = [this](std::optional<int> code) {
      // With close-to-tray on, as the application installs it.
      const bool prevent = on_exit_requested([] { return true; }, code);
      if (!prevent) exit_codes_.push_back(code);
      return prevent;
    };
    host_.set_hooks(hooks);
    ASSERT_EQ(build_tray_menu(host_), true);
  }
  // The restart is a callback, so the menu item raises a counter and leaves the test process
  // running.
  void activate(std::string_view id) {
    on_tray_activated(host_, tracker_, id, [this] { ++restarts_; });
  }
  bool shown(std::string_view label) const { return host_.is_visible(label) && !host_.is_minimized(label); }

  // Declared before host_, so the write end is open when the host is built and still open while
  // the host is destroyed.
  Pipe output_;
  platform::HeadlessHost host_{-1, output_.write};
  MainWindowTracker tracker_;
  std::vector<std::optional<int>> exit_codes_;  // exits that went ahead
  int restarts_ = 0;
};

TEST_F(TrayItems, ShowHideAndIconClick) {
  activate("show_main");
  EXPECT_TRUE(shown("main"));
  activate("hide_to_tray");
  EXPECT_FALSE(host_.is_visible("main"));
  activate("");  // a click on the icon
  EXPECT_TRUE(shown("main"));
  // An unknown id must neither hide the window nor ask for an exit.
  activate("no_such_item");
  EXPECT_TRUE(shown("main"));
  EXPECT_TRUE(exit_codes_.empty());
}

TEST_F(TrayItems, CheckUpdateSendsOneEventAndShowsTheWindow) {
  activate("check_update");
  EXPECT_EQ(output_.next_line(), "{\"event\":\"app-check-updates\",\"payload\":{\"source\":\"tray\"}}\n");
  EXPECT_TRUE(shown("main"));
}

TEST_F(TrayItems, ActsOnTheRecoveryWindowThatTookOver) {
  ASSERT_TRUE(host_.create_window(window("main-recovery-1", false)));
  // The tracker, and not the fixed label "main", decides which window the menu acts on.
  tracker_.set_main_window_label("main-recovery-1");
  activate("show_main");
  EXPECT_TRUE(shown("main-recovery-1"));
  EXPECT_FALSE(host_.is_visible("main"));
}

TEST_F(TrayItems, QuitRemovesTheTrayAndExitsWithZeroDespiteTrayMode) {
  activate("quit");
  EXPECT_FALSE(host_.has_tray());
  // The hook reports close-to-tray as on, so a recorded exit shows that quitting from the menu
  // gets past it. The code is an explicit 0 and not none.
  EXPECT_THAT(exit_codes_, ElementsAre(std::optional<int>(0)));
}

TEST_F(TrayItems, RestartRestartsAtOnceWithoutMarkingTheAppQuitting) {
  activate("restart");
  EXPECT_EQ(restarts_, 1);
  EXPECT_FALSE(app_quitting());
}

}  // namespace
}  // namespace mirevak::app
