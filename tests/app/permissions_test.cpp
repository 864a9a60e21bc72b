// Which shell and plugin commands each window may call, and the refusal of
// everything else before it runs.
#include "app/shell/permissions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/shell_calls.h"
#include "test_app_services.h"

namespace mirevak::app {
namespace {

constexpr const char* kMainWindows[] = {"main", "main-recovery-1", "main-recovery-42"};
constexpr const char* kExtraWindows[] = {"credits-detail", "recharge"};

TEST(ShellCallGrants, EachWindowGetsItsCapabilitysCommands) {
  for (const char* label : kMainWindows) EXPECT_EQ(granted_shell_calls(label).size(), 109u) << label;
  for (const char* label : kExtraWindows) EXPECT_EQ(granted_shell_calls(label).size(), 91u) << label;
  for (const char* label : {"settings", "Main", "mainly", "main-recover-1", "recharge-2", ""})
    EXPECT_TRUE(granted_shell_calls(label).empty()) << label;

  // The extra windows have the main windows' grants minus those that only the
  // main capability names.
  const auto main = granted_shell_calls("main");
  const auto extra = granted_shell_calls("recharge");
  std::vector<std::string> only_main;
  for (auto key : main)
    if (std::find(extra.begin(), extra.end(), key) == extra.end()) only_main.emplace_back(key);
  EXPECT_EQ(only_main,
            (std::vector<std::string>{
                "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:opener|open_url",
                "plugin:opener|reveal_item_in_dir", "plugin:process|restart", "plugin:updater|check",
                "plugin:updater|download", "plugin:updater|download_and_install", "plugin:updater|install",
                "plugin:webview|create_webview_window", "plugin:window|minimize", "plugin:window|set_always_on_top",
                "plugin:window|set_decorations", "plugin:window|set_skip_taskbar", "plugin:window|start_dragging",
                "plugin:window|toggle_maximize", "plugin:window|unminimize"}));
}

TEST(ShellCallGrants, TheCallsThePageMakes) {
  struct Case {
    const char* key;
    bool main, extra;
  };
  const Case cases[] = {
      {"plugin:event|listen", true, true},
      {"plugin:event|unlisten", true, true},
      {"plugin:event|emit", true, true},
      {"plugin:app|version", true, true},
      {"plugin:app|name", true, true},
      {"plugin:window|minimize", true, false},
      {"plugin:window|toggle_maximize", true, false},
      {"plugin:window|start_dragging", true, false},
      {"plugin:window|close", true, true},
      {"plugin:window|get_all_windows", true, true},
      {"plugin:window|show", true, true},
      {"plugin:window|set_focus", true, true},
      {"plugin:window|is_maximized", true, true},
      {"plugin:webview|create_webview_window", true, false},
      {"plugin:updater|check", true, false},
      {"plugin:updater|download_and_install", true, false},
      {"plugin:process|restart", true, false},
      // Granted to no window at all.
      {"plugin:window|set_title", false, false},
      {"plugin:window|set_background_color", false, false},
      {"plugin:webview|set_webview_background_color", false, false},
      {"plugin:process|exit", false, false},
      {"plugin:opener|open_path", false, false},
      {"plugin:log|log", false, false},
      {"plugin:app|app_hide", false, false},
      {"plugin:window|destroy", false, false},
  };
  for (const auto& c : cases) {
    for (const char* label : kMainWindows) EXPECT_EQ(shell_call_allowed(c.key, label), c.main) << c.key << " " << label;
    for (const char* label : kExtraWindows)
      EXPECT_EQ(shell_call_allowed(c.key, label), c.extra) << c.key << " " << label;
    EXPECT_FALSE(shell_call_allowed(c.key, "settings")) << c.key;
  }
}

TEST(ShellCallGrants, OpenerScopeAllowsOnlyMailPhoneAndWebAddresses) {
  for (const char* url : {"mailto:a@b.c", "tel:+861234", "http://x", "https://x/y?z"})
    EXPECT_TRUE(opener_url_allowed(url)) << url;
  for (const char* url : {"file:///etc/passwd", "HTTPS://x", "javascript:alert(1)", "ftp://x", "x", ""})
    EXPECT_FALSE(opener_url_allowed(url)) << url;
}

// The refusal comes before the command: a refused window call changes nothing.
TEST(ShellCalls, RefusedCallsAnswerTheRefusalAndDoNothing) {
  TestAppServices app;
  for (const char* label : {"main", "main-recovery-1", "recharge"}) {
    platform::WindowConfig config;
    config.label = label;
    ASSERT_TRUE(app.host.create_window(config));
  }
  auto call = [&](std::string cmd, Json args, std::string window) {
    std::optional<Result<Json>> answer;
    handle_shell_call(app.services, platform::Request{std::move(cmd), std::move(args), std::move(window)},
                      [&](Result<Json> r) { answer = std::move(r); });
    return *answer;
  };

  auto refused = call("plugin:window|minimize", Json{{"label", "recharge"}}, "recharge");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), shell_call_refused_text("plugin:window|minimize", "recharge"));
  EXPECT_FALSE(app.host.is_minimized("recharge"));

  auto title = call("plugin:window|set_title", Json{{"label", "main"}, {"value", "x"}}, "main");
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().display(), shell_call_refused_text("plugin:window|set_title", "main"));

  ASSERT_TRUE(call("plugin:window|minimize", Json{{"label", "main-recovery-1"}}, "main-recovery-1"));
  EXPECT_TRUE(app.host.is_minimized("main-recovery-1"));
  ASSERT_TRUE(call("plugin:window|close", Json{{"label", "recharge"}}, "recharge"));
  EXPECT_FALSE(app.host.window_exists("recharge"));
}

}  // namespace
}  // namespace mirevak::app
