// The page's small desktop commands: links, the update page, the clipboard,
// the window theme and the log folder.
#include <gtest/gtest.h>

#include "app/commands/shell_commands.h"
#include "app/diagnostics/log_folder.h"
#include "app/scripted_host.h"
#include "app/shell/main_thread.h"
#include "app/temp_home.h"
#include "app/windows/clipboard.h"
#include "app/windows/external_links.h"
#include "app/windows/window_theme.h"
#include "base/async/runtime.h"

namespace mirevak::app {
namespace {

using testing::HostLoop;
using testing::ScriptedHost;

TEST(ExternalLinkUrl, OnlyExactHttpSchemesAreKept) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"example.com/docs?a=1", "https://example.com/docs?a=1"},
      {"http://example.com", "http://example.com"},
      {"https://example.com/x", "https://example.com/x"},
      {"HTTPS://x", "https://HTTPS://x"},
      {"mailto:me@example.com", "https://mailto:me@example.com"},
      {"file:///etc/passwd", "https://file:///etc/passwd"},
      {"", "https://"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(external_link_url(in), out) << in;
}

TEST(OpenExternal, OpensTheLinkOnTheMainThreadAndPrefixesFailures) {
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  EXPECT_EQ(runtime.block_on(open_external(host, "example.com/a")), true);
  EXPECT_EQ(runtime.block_on(check_for_updates(host)), true);
  // Comparing the whole list checks the order and that each command opened exactly one address.
  EXPECT_EQ(host.opened_urls(), (std::vector<std::string>{"https://example.com/a", kUpdatePageUrl}));
  EXPECT_TRUE(host.all_on_main());

  // From here the host's calls fail with this text. Both commands must pass it on behind their own
  // prefix, which tells the user which action failed.
  host.fail_with("no handler");
  auto link = runtime.block_on(open_external(host, "https://x"));
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().display(), "打开链接失败: no handler");
  auto update = runtime.block_on(check_for_updates(host));
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().display(), "打开更新页面失败: no handler");
}

// Empty text is a real write: the second copy must clear "第一" instead of being skipped as nothing
// to do.
TEST(CopyTextToClipboard, ReplacesTheClipboardEvenWithEmptyText) {
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  EXPECT_EQ(runtime.block_on(copy_text_to_clipboard(host, "第一")), true);
  // This reads from the loop's host, which the scripted host was built on, so the text must have
  // passed through the wrapper.
  EXPECT_EQ(loop.host().clipboard_text(), "第一");
  EXPECT_EQ(runtime.block_on(copy_text_to_clipboard(host, "")), true);
  EXPECT_EQ(loop.host().clipboard_text(), "");

  host.fail_with("clipboard busy");
  auto failed = runtime.block_on(copy_text_to_clipboard(host, "x"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "写入系统剪贴板失败: clipboard busy");
}

// The match takes neither another case nor a leading space; any other word falls back to the
// system theme.
TEST(SetWindowTheme, OnlyExactLightOrDarkChooseATheme) {
  EXPECT_EQ(window_theme("light"), platform::Theme::Light);
  EXPECT_EQ(window_theme("dark"), platform::Theme::Dark);
  for (const char* other : {"Dark", "system", "", " dark"}) EXPECT_EQ(window_theme(other), platform::Theme::System);

  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  platform::WindowConfig settings;
  settings.label = "settings";
  // Themes are set by window label, so "settings" has to exist first. The creation goes through
  // run_on_main like the commands' own host calls.
  ASSERT_TRUE(runtime.block_on(run_on_main(host, [&] { return host.create_window(settings); })));

  EXPECT_TRUE(runtime.block_on(set_window_theme(host, "settings", "dark")));
  // An unknown theme name is no error: the call succeeds and hands the window Theme::System, the
  // second entry expected below.
  EXPECT_TRUE(runtime.block_on(set_window_theme(host, "settings", "Dark")));
  EXPECT_EQ(host.themes(), (std::vector<std::pair<std::string, platform::Theme>>{
                               {"settings", platform::Theme::Dark}, {"settings", platform::Theme::System}}));
  EXPECT_TRUE(host.all_on_main());

  // The theme is valid here, so only the unknown label can cause the failure. rfind(prefix, 0) ==
  // 0 means "starts with", which leaves the host's own wording free.
  auto missing = runtime.block_on(set_window_theme(host, "gone", "light"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display().rfind("设置主题失败: ", 0), 0u) << missing.error().display();
}

// Points both home variables at a temporary folder, so the log folder is made there. home_ is
// declared before env_ because members are destroyed in reverse: the environment override goes
// before the folder does.
class OpenAppLogDir : public ::testing::Test {
 protected:
  OpenAppLogDir() {
    env_.set("APP_TEST_HOME", home_.path().string());
    env_.set("HOME", home_.path().string());
  }
  testing::TempDir home_;
  testing::ScopedEnv env_;
};

TEST_F(OpenAppLogDir, CreatesTheFolderAndOpensIt) {
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  const auto logs = home_ / "mirevakvorn" / "logs";
  EXPECT_TRUE(runtime.block_on(open_app_log_dir(host)));
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  EXPECT_EQ(host.opened_paths(), std::vector<std::string>{logs.string()});

  // The folder exists by now, so this run gets past creating it and fails at opening, with a
  // different prefix from a failed creation.
  host.fail_with("no file browser");
  auto failed = runtime.block_on(open_app_log_dir(host));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "打开日志目录失败: no file browser");
}

// A plain file holds the path, so the folder cannot be made. The command must stop there: nothing
// may reach the host, as the empty opened_paths shows.
TEST_F(OpenAppLogDir, AFileInThePlaceOfTheFolderFails) {
  testing::write_text(home_ / "mirevakvorn" / "logs", "not a folder");
  HostLoop loop;
  ScriptedHost host(loop.host());
  base::Runtime runtime;
  auto failed = runtime.block_on(open_app_log_dir(host));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display().rfind("创建日志目录失败: ", 0), 0u) << failed.error().display();
  EXPECT_TRUE(host.opened_paths().empty());
}

}  // namespace
}  // namespace mirevak::app
