// The recharge and credits windows as real windows: the program under
// `--automation`, signed in at the stand-in member service, creates them as
// the page asks for them; each appears on the display at its size with the
// page in it (the screen area is saved beside the program as
// "<label>_window.png").

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in member service on a free port, ended with the test.
class MemberStandIn {
 public:
  MemberStandIn() {
    const std::string program = (fs::path(MV_BINARY_PATH).parent_path() / "tests/mirevak-dev-member-service").string();
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string zero = "0";
    char* argv[] = {const_cast<char*>(program.c_str()), zero.data(), zero.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "listening <member-port> <gateway-port>" once both are bound.
    FILE* lines = ::fdopen(out[0], "r");
    if (pid_ > 0 && lines) std::fscanf(lines, "listening %d", &port_);
    if (lines) std::fclose(lines);
  }
  ~MemberStandIn() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct ShownWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level windows of the program.
std::vector<ShownWindow> program_windows() {
  std::vector<ShownWindow> found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      XClassHint hint{};
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
      if (!XGetClassHint(display, children[i], &hint)) continue;
      if (std::string(hint.res_name ? hint.res_name : "") == "mirevak-vorn")
        found.push_back({children[i], a.x, a.y, a.width, a.height});
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

std::optional<ShownWindow> window_of_size(int width, int height) {
  for (const auto& w : program_windows())
    if (w.width == width && w.height == height) return w;
  return std::nullopt;
}

// The share of the area's pixels that are dark (the QR code's modules and
// the page's text), and the area saved as a PNG.
double dark_share(const ShownWindow& w, const fs::path& png) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  // Brought to the front first, as a click on it would (no window manager
  // stacks the windows here).
  XRaiseWindow(display, w.id);
  XSync(display, False);
  std::this_thread::sleep_for(100ms);
  XImage* image = XGetImage(display, DefaultRootWindow(display), w.x, w.y, w.width, w.height, AllPlanes, ZPixmap);
  double share = 0;
  if (image) {
    std::vector<guchar> rgb(static_cast<std::size_t>(w.width) * w.height * 3);
    long dark = 0;
    for (int y = 0; y < w.height; ++y) {
      for (int x = 0; x < w.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        guchar* out = &rgb[(static_cast<std::size_t>(y) * w.width + x) * 3];
        out[0] = (p >> 16) & 0xff, out[1] = (p >> 8) & 0xff, out[2] = p & 0xff;
        dark += out[0] < 60 && out[1] < 60 && out[2] < 60 ? 1 : 0;
      }
    }
    share = static_cast<double>(dark) / (static_cast<double>(w.width) * w.height);
    g_autoptr(GdkPixbuf) shot = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, w.width, w.height,
                                                         w.width * 3, nullptr, nullptr);
    gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return share;
}

TEST(GtkCreditsWindowsTest, TheRechargeAndCreditsWindowsOpenAtTheirSizesAndShowTheirPages) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  MemberStandIn members;
  ASSERT_GT(members.port(), 0) << "the stand-in member service did not start";
  app::testing::TempDir home;
  const fs::path codex_bin = fs::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools/codex/node_modules/.bin";
  const char* path = std::getenv("PATH");
  HeadlessProcess process(home.path(),
                          {{"MIREVAK_API_BASE_URL", "http://127.0.0.1:" + std::to_string(members.port()) + "/"},
                           {"MIREVAK_RESOURCE_MANIFEST_URL", "http://127.0.0.1:9/manifest.json"},
                           {"PATH", codex_bin.string() + ":" + (path ? path : "/usr/bin:/bin")}},
                          MV_BINARY_PATH, "--automation");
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
    const fs::path png = fs::path(MV_BINARY_PATH).parent_path() / (c.label + "_window.png");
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
