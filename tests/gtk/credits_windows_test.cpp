// The recharge and credits windows as real windows: the program under
// `--automation`, signed in at the stand-in member service, creates them as
// the page asks for them; each appears on the display at its size with the
// page in it (the screen area is saved in the tests' artifacts folder as
// "<label>_window.png").

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "gtk/program_windows_support.h"
#include "support/artifacts_dir.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using mirevak::testing::capture_window;
using mirevak::testing::MemberStandIn;
using mirevak::testing::program_windows;
using mirevak::testing::ShownWindow;

std::optional<ShownWindow> window_of_size(int width, int height) {
  for (const auto& w : program_windows())
    if (w.width == width && w.height == height) return w;
  return std::nullopt;
}

// The share of the area's pixels that are dark (the QR code's modules and
// the page's text), and the area saved as a PNG.
double dark_share(const ShownWindow& w, const fs::path& png) {
  const std::vector<guchar> rgb = capture_window(w, png);
  if (rgb.empty()) return 0;
  long dark = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) dark += rgb[i] < 60 && rgb[i + 1] < 60 && rgb[i + 2] < 60 ? 1 : 0;
  return static_cast<double>(dark) / (static_cast<double>(w.width) * w.height);
}

TEST(GtkCreditsWindowsTest, TheRechargeAndCreditsWindowsOpenAtTheirSizesAndShowTheirPages) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  MemberStandIn members;
  ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
  app::testing::TempDir home;
  HeadlessProcess process(home.path(), mirevak::testing::program_env(members), MV_BINARY_PATH, "--automation");
  Reply signed_in =
      process.request("mirevak_auth_login", Json{{"payload", {{"username", "mira"}, {"password", "pw"}}}});
  ASSERT_TRUE(signed_in.ok) << signed_in.error;

  struct Case {
    std::string label;
    Json options;
    double least_dark;  // the QR code makes the recharge window's page darker
  };
  const std::vector<Case> cases = {
      {"recharge",
       {{"label", "recharge"},
        {"url", "index.html?view=recharge"},
        {"title", "充值"},
        {"width", 860},
        {"height", 760},
        {"minWidth", 720},
        {"minHeight", 640},
        {"center", true},
        {"resizable", true}},
       0.015},
      {"credits-detail",
       {{"label", "credits-detail"},
        {"url", "index.html?view=credits-detail"},
        {"title", "积分消费记录"},
        {"width", 980},
        {"height", 760},
        {"minWidth", 820},
        {"minHeight", 620},
        {"center", true},
        {"resizable", true}},
       0.003},
  };
  for (const Case& c : cases) {
    Reply created = process.request("plugin:webview|create_webview_window", Json{{"options", c.options}});
    ASSERT_TRUE(created.ok) << c.label << ": " << created.error;
    ASSERT_TRUE(process.request("plugin:window|show", Json{{"label", c.label}}).ok);
    ASSERT_TRUE(process.request("plugin:window|set_focus", Json{{"label", c.label}}).ok);
    const int width = c.options["width"], height = c.options["height"];
    std::optional<ShownWindow> shown;
    for (int i = 0; i < 100 && !shown; ++i, std::this_thread::sleep_for(100ms)) shown = window_of_size(width, height);
    ASSERT_TRUE(shown) << c.label << " never appeared at " << width << "x" << height;

    // The page signs in from the kept session and draws its view.
    const fs::path png = mirevak::testing::artifacts_dir() / (c.label + "_window.png");
    double dark = 0;
    for (int i = 0; i < 150 && dark < c.least_dark; ++i, std::this_thread::sleep_for(200ms))
      dark = dark_share(*shown, png);
    EXPECT_GE(dark, c.least_dark) << c.label << " shows no page; see " << png;
  }

  // The page finds an open window by its label and shows it again instead of
  // creating a second one.
  Reply labels = process.request("plugin:window|get_all_windows");
  ASSERT_TRUE(labels.ok) << labels.error;
  for (const char* label : {"main", "recharge", "credits-detail"})
    EXPECT_NE(std::find(labels.value.begin(), labels.value.end(), Json(label)), labels.value.end()) << label;
  EXPECT_FALSE(process.request("plugin:webview|create_webview_window", Json{{"options", cases[0].options}}).ok);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e
