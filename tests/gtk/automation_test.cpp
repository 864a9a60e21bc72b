// The program on a display, driven through `--automation`: the real main
// window records itself to an MP4 that ffprobe reads, a recorded window that
// closes ends its recording cleanly, and the window-only commands answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "support/video_probe.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether a mapped top-level window of the program at least this wide is on
// the screen (the main window is shown once its page is ready).
bool program_window_shown(int min_width) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool found = false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      XClassHint hint{};
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (XGetClassHint(display, children[i], &hint)) {
        found = std::string(hint.res_name ? hint.res_name : "") == "mirevak-vorn" && attributes.width >= min_width;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

using mirevak::testing::probe_video;

class GtkAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
    process = std::make_unique<HeadlessProcess>(home.path(), std::map<std::string, std::string>{}, MV_BINARY_PATH,
                                                "--automation");
    Reply shown = process->request("plugin:window|show", Json{{"label", "main"}});
    ASSERT_TRUE(shown.ok) << shown.error;
    for (int i = 0; i < 300 && !program_window_shown(1000); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(program_window_shown(1000)) << "the main window never appeared";
  }

  Reply request(const std::string& cmd, const Json& args = Json::object()) { return process->request(cmd, args); }

  app::testing::TempDir home;
  std::unique_ptr<HeadlessProcess> process;
};

TEST_F(GtkAutomationTest, TheMainWindowRecordsItselfToAnH264File) {
  const auto began = std::chrono::steady_clock::now();
  Reply started = request("recording_start");
  ASSERT_TRUE(started.ok) << started.error;
  ASSERT_EQ(started.value["isRecording"], Json(true));
  const fs::path output = started.value["outputPath"].get<std::string>();
  EXPECT_EQ(output.parent_path(), home.path() / "Videos" / "MirevakVorn" / "录屏");

  // A start while recording answers the running recording; status agrees.
  Reply again = request("recording_start");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value, started.value);
  EXPECT_EQ(request("recording_status").value, started.value);

  std::this_thread::sleep_for(2s);
  // The video runs from the start to the stop request (the answer comes
  // once the file is complete, a moment later).
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  Reply stopped = request("recording_stop");
  ASSERT_TRUE(stopped.ok) << stopped.error;
  EXPECT_EQ(stopped.value, (Json{{"isRecording", false}, {"outputPath", output.string()}}));

  const auto video = probe_video(output);
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.width, 1280);  // the main window's 1280 × 720, already even
  EXPECT_EQ(video.height, 720);
  EXPECT_NEAR(video.duration, recorded, 0.5);
  EXPECT_FALSE(fs::exists(output.parent_path() / (output.stem().string() + ".recording.mp4")));
  EXPECT_EQ(process->close_input_and_wait(), 0);
}

TEST_F(GtkAutomationTest, ARecordedWindowThatClosesEndsItsRecordingCleanly) {
  Reply created = request("plugin:webview|create_webview_window",
                          Json{{"options", {{"label", "second"}, {"width", 401}, {"height", 301}}}});
  ASSERT_TRUE(created.ok) << created.error;
  ASSERT_TRUE(request("plugin:window|show", Json{{"label", "second"}}).ok);
  for (int i = 0; i < 100 && !program_window_shown(400); ++i) std::this_thread::sleep_for(50ms);

  // As if the second window's page asked: that window is the one recorded.
  const Json started = process->send_raw(R"({"id": "start", "cmd": "recording_start", "window": "second"})");
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(request("plugin:window|close", Json{{"label", "second"}}).ok);

  Reply status = request("recording_status");
  for (int i = 0; i < 100 && status.ok && status.value["isRecording"] == Json(true); ++i) {
    std::this_thread::sleep_for(50ms);
    status = request("recording_status");
  }
  ASSERT_TRUE(status.ok) << status.error;
  EXPECT_EQ(status.value, (Json{{"isRecording", false}, {"outputPath", started["ok"]["outputPath"]}}));
  const auto video = probe_video(started["ok"]["outputPath"].get<std::string>());
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.width, 400);
  EXPECT_EQ(video.height, 300);
  EXPECT_EQ(request("recording_stop").value, (Json{{"isRecording", false}, {"outputPath", nullptr}}));
}

TEST_F(GtkAutomationTest, TheWindowOnlyCommandsAnswerOnARealWindow) {
  struct Case {
    std::string cmd;
    Json args;
    Json answer;
  };
  const Json main = Json{{"label", "main"}};
  const std::vector<Case> cases = {
      {"plugin:window|is_visible", main, true},
      {"plugin:window|set_focus", main, nullptr},
      {"plugin:window|toggle_maximize", main, nullptr},
      {"plugin:window|is_maximized", main, true},
      {"plugin:window|toggle_maximize", main, nullptr},
      {"plugin:window|is_maximized", main, false},
      {"plugin:window|minimize", main, nullptr},
      {"plugin:window|is_minimized", main, true},
      {"plugin:window|unminimize", main, nullptr},
      {"plugin:window|is_minimized", main, false},
      {"plugin:window|set_always_on_top", Json{{"label", "main"}, {"value", true}}, nullptr},
      {"plugin:window|set_skip_taskbar", Json{{"label", "main"}, {"value", false}}, nullptr},
      {"plugin:window|get_all_windows", Json::object(), Json::array({"main"})},
      {"set_window_theme", Json{{"theme", "dark"}}, nullptr},
      {"copy_text_to_clipboard", Json{{"text", "录屏 clip"}}, true},
      {"renderer_health_ping", Json::object(), nullptr},
  };
  for (const Case& c : cases) {
    Reply reply = request(c.cmd, c.args);
    ASSERT_TRUE(reply.ok) << c.cmd << ": " << reply.error;
    EXPECT_EQ(reply.value, c.answer) << c.cmd;
  }
}

}  // namespace
}  // namespace mirevak::e2e
