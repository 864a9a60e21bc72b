// The program itself on a display: started as a user starts it, it opens its
// main window and shows the embedded page's sign-in screen (the screen is
// captured and saved in the tests' artifacts folder as "sign_in_window.png").

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "support/artifacts_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ScreenCapture {
  double bright_share = 0;  // the page's light background
  int marks_inside = 0;     // darker pixels (text) inside the bright area
  double hero_share = 0;    // the sign-in screen's dark green picture
};

ScreenCapture capture_screen(const fs::path& png) {
  ScreenCapture capture;
  GdkWindow* root = gdk_get_default_root_window();
  g_autoptr(GdkPixbuf) shot =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return capture;
  const int width = gdk_pixbuf_get_width(shot), height = gdk_pixbuf_get_height(shot);
  // Offsets into the pixels are computed in the pointer's own width.
  const std::ptrdiff_t stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  auto bright = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * channels;
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  auto hero = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * channels;
    return p[0] < 40 && p[1] >= 25 && p[1] < 90 && p[1] > p[0] + 12 && p[1] > p[2] + 4;
  };
  int left = width, right = -1, top = height, bottom = -1;
  long count = 0;
  long hero_count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      hero_count += hero(x, y) ? 1 : 0;
      if (!bright(x, y)) continue;
      ++count;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  capture.bright_share = static_cast<double>(count) / (width * height);
  capture.hero_share = static_cast<double>(hero_count) / (width * height);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) capture.marks_inside += bright(x, y) ? 0 : 1;
  }
  gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
  return capture;
}

pid_t start_program(const fs::path& home) {
  // The pinned Codex CLI of the install script and the system FFmpeg are the
  // runtimes a user's machine has; every outside address is on a closed port,
  // so nothing is downloaded and the start-up screen has nothing to show.
  const fs::path codex_bin = fs::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools/codex/node_modules/.bin";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("APP_TEST_HOME=") && !entry.starts_with("XDG_") &&
        !entry.starts_with("PATH=") && !entry.starts_with("MIREVAK_"))
      env.push_back(entry);
  }
  const char* path = std::getenv("PATH");
  env.push_back("PATH=" + codex_bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  for (const auto& [name, address] : mirevak::e2e::offline_addresses()) env.push_back(name + "=" + address);
  env.push_back("HOME=" + home.string());
  env.push_back("APP_TEST_HOME=" + home.string());
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    fs::create_directories(home / name);
    env.push_back(std::string(name) + "=" + (home / name).string());
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = MV_BINARY_PATH;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

TEST(GtkProgramTest, OpensTheMainWindowOnTheSignInPage) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const mirevak::app::testing::TempDir temp;
  const fs::path& home = temp.path();
  const fs::path png = mirevak::testing::artifacts_dir() / "sign_in_window.png";

  const pid_t pid = start_program(home);
  ASSERT_GT(pid, 0);
  // The window appears once the page has loaded (or after the start-up
  // fallback); the sign-in page then shows its picture beside the light form.
  ScreenCapture capture;
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 150; ++i) {
    g_usleep(200'000);
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    capture = capture_screen(png);
    if (capture.bright_share > 0.2 && capture.marks_inside > 50 && capture.hero_share > 0.1) break;
  }
  if (!exited) {
    // A termination request ends the program through its normal exit.
    ::kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_FALSE(exited) << "the program ended by itself, status " << status;
  EXPECT_GT(capture.bright_share, 0.2) << "no window with the page on screen; see " << png;
  EXPECT_GT(capture.marks_inside, 50) << "the window shows no text; see " << png;
  EXPECT_GT(capture.hero_share, 0.1) << "the window shows no sign-in page; see " << png;
}

}  // namespace
