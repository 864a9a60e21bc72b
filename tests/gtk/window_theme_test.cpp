// A page sets the theme of its own window only: the window is marked light or
// dark for the window manager (its X11 theme variant) while the program's
// other windows keep their marks, and nothing of the system's choice, which
// a page on "system" reads, changes for them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "gtk/real_page_support.h"

namespace mirevak::e2e {
namespace {

using namespace std::chrono_literals;
using mirevak::testing::MemberStandIn;
using mirevak::testing::program_windows;
using mirevak::testing::ShownWindow;

// The window's theme variant as GTK sets it for the window manager: "dark",
// or empty for none.
std::string theme_variant(Window window) {
  std::string variant;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return variant;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_GTK_THEME_VARIANT", False), 0, 64, False,
                         AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
      data) {
    variant.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  XCloseDisplay(display);
  return variant;
}

class GtkWindowThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
    process = std::make_unique<HeadlessProcess>(home.path(), mirevak::testing::program_env(members), MV_BINARY_PATH,
                                                "--automation");
    ASSERT_TRUE(process->request("plugin:window|show", Json{{"label", "main"}}).ok);
    const Json other{
        {"label", "credits-detail"}, {"url", "index.html?view=credits-detail"}, {"width", 980}, {"height", 760}};
    ASSERT_TRUE(process->request("plugin:webview|create_webview_window", Json{{"options", other}}).ok);
    ASSERT_TRUE(process->request("plugin:window|show", Json{{"label", "credits-detail"}}).ok);
    for (int i = 0; i < 300 && program_windows().size() < 2; ++i) std::this_thread::sleep_for(100ms);
    for (const ShownWindow& w : program_windows()) (w.width == 980 ? other_window : main_window) = w.id;
    ASSERT_TRUE(main_window && other_window) << "the two windows never showed";
    // Each page sets its window's theme as it starts: wait for both.
    for (const char* label : {"main", "credits-detail"}) ASSERT_TRUE(in_page(label, "return true;").is_boolean());
  }

  void TearDown() override {
    if (process) {
      EXPECT_EQ(process->close_input_and_wait(), 0);
    }
  }

  // Runs a script (the body of an async function) in a window's page once
  // the page has asked for its own theme as it starts (it paints the theme
  // on its root as it asks), so that the page's own call comes before the
  // test's.
  Json in_page(const std::string& label, const std::string& script) {
    const Reply reply = mirevak::testing::run_in_page(*process, R"js(
await until("the bridge", () => window.__mirevakDispatch);
const root = document.documentElement.classList;
await until("the page's own theme", () => root.contains("light") || root.contains("dark"));
)js" + script,
                                                      label);
    EXPECT_TRUE(reply.ok) << label << ": " << reply.error;
    return reply.value;
  }

  // The page of `label` asks for `theme` for its own window, as the page's
  // theme switch does, and has the answer.
  void set_theme(const std::string& label, const std::string& theme) {
    const Json request{{"id", "theme-" + theme}, {"cmd", "set_window_theme"}, {"args", {{"theme", theme}}}};
    const Json answered = in_page(label, "const request = " + request.dump() + R"js(;
const answer = new Promise((done) => {
  const before = window.__mirevakDispatch;
  window.__mirevakDispatch = (message) => {
    const read = typeof message === "string" ? JSON.parse(message) : message;
    if (read?.id !== request.id) return before(message);
    window.__mirevakDispatch = before;
    done(read);
  };
});
window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(request));
return await answer;)js");
    EXPECT_EQ(answered.value("ok", Json(false)), Json(nullptr)) << label << " " << theme << ": " << answered.dump();
  }

  bool system_dark_in(const std::string& label) {
    return in_page(label, "return matchMedia('(prefers-color-scheme: dark)').matches;") == Json(true);
  }

  MemberStandIn members;
  app::testing::TempDir home;
  std::unique_ptr<HeadlessProcess> process;
  Window main_window = 0, other_window = 0;
};

TEST_F(GtkWindowThemeTest, APageSetsTheThemeOfItsOwnWindowOnly) {
  const bool system_dark = system_dark_in("main");
  const std::string system_variant = system_dark ? "dark" : "";
  struct Step {
    std::string label, theme;
    std::string main, other;  // the variants after it
  };
  const std::vector<Step> steps = {
      {"main", "dark", "dark", system_variant},
      {"credits-detail", "light", "dark", ""},
      {"credits-detail", "dark", "dark", "dark"},
      {"main", "light", "", "dark"},
      // Any other text follows the system's choice.
      {"main", "Dark", system_variant, "dark"},
      {"credits-detail", "system", system_variant, system_variant},
  };
  for (const Step& step : steps) {
    set_theme(step.label, step.theme);
    EXPECT_EQ(theme_variant(main_window), step.main) << step.label << " set to " << step.theme;
    EXPECT_EQ(theme_variant(other_window), step.other) << step.label << " set to " << step.theme;
    // The system's choice, as each page sees it, is the system's still.
    EXPECT_EQ(system_dark_in("main"), system_dark) << step.label << " set to " << step.theme;
    EXPECT_EQ(system_dark_in("credits-detail"), system_dark) << step.label << " set to " << step.theme;
  }
}

}  // namespace
}  // namespace mirevak::e2e
