// The program on a display, driven through `--automation`: the real main
// window records itself to an MP4 that ffprobe reads, a recorded window that
// closes ends its recording cleanly, the window-only commands answer, and
// files dragged onto the main window from another window reach its page as
// paths.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/temp_home.h"
#include "e2e/headless_process.h"
#include "gtk/program_windows_support.h"
#include "support/video_probe.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where a mapped top-level window of the program at least this wide is on
// the screen, when one is (the main window is shown once its page is ready).
std::optional<std::pair<int, int>> program_window_at(int min_width) {
  for (const auto& window : mirevak::testing::program_windows())
    if (window.width >= min_width) return std::pair{window.x, window.y};
  return std::nullopt;
}

bool program_window_shown(int min_width) { return program_window_at(min_width).has_value(); }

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
  const auto asked_to_start = std::chrono::steady_clock::now();
  Reply started = request("recording_start");
  const auto start_answered = std::chrono::steady_clock::now();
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
  // once the file is complete, a moment later). On a busy machine the start
  // and the stop each take a while, so the video's length is bracketed by
  // the two requests' round trips rather than compared with one clock.
  const auto asked_to_stop = std::chrono::steady_clock::now();
  Reply stopped = request("recording_stop");
  const auto stop_answered = std::chrono::steady_clock::now();
  const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
  ASSERT_TRUE(stopped.ok) << stopped.error;
  EXPECT_EQ(stopped.value, (Json{{"isRecording", false}, {"outputPath", output.string()}}));

  const auto video = probe_video(output);
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.width, 1280);  // the main window's 1280 × 720, already even
  EXPECT_EQ(video.height, 720);
  EXPECT_GE(video.duration, seconds(asked_to_stop - start_answered) - 0.5);
  EXPECT_LE(video.duration, seconds(stop_answered - asked_to_start) + 0.5);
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

  // The recording ends once its file is complete, which takes a busy machine a while.
  Reply status = request("recording_status");
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       status.ok && status.value["isRecording"] == Json(true) && std::chrono::steady_clock::now() < end;) {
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

// A window of another program's kind offering a URI list, and a pointer that
// drags from it to (to_x, to_y) on the screen as a user's hand would, again
// and again until `done`. GTK runs on this object's own thread.
class DragSource {
 public:
  DragSource(std::vector<std::string> uris, int to_x, int to_y) : uris_(std::move(uris)), to_x_(to_x), to_y_(to_y) {
    thread_ = std::thread([this] { run(); });
  }
  ~DragSource() {
    done = true;
    thread_.join();
  }
  std::atomic<bool> done = false;

 private:
  // Below the main window on xvfb-run's 1280 × 1024 screen.
  static constexpr int kFromX = 200, kFromY = 890;

  void run() {
    if (!gtk_init_check(nullptr, nullptr)) return;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), kFromX - 100, kFromY - 70);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                       std::vector<gchar*> uris;
                       for (auto& uri : static_cast<DragSource*>(self)->uris_) uris.push_back(uri.data());
                       uris.push_back(nullptr);
                       gtk_selection_data_set_uris(data, uris.data());
                     }),
                     this);
    // The drag under way, and whether the window under the pointer took it
    // there (it answers each position it hears of with the action it would
    // take, none where it would refuse the drop).
    g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer self) {
                       static_cast<DragSource*>(self)->drag_ = context;
                     }),
                     this);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                       static_cast<DragSource*>(self)->drag_ = nullptr;
                     }),
                     this);
    gtk_widget_show_all(window);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    auto pump = [](std::chrono::milliseconds time) {
      for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(10ms);
      }
    };
    auto move = [&](int x, int y) {
      XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
      XFlush(display);
      pump(40ms);
    };
    auto taken = [&] { return drag_ && gdk_drag_context_get_selected_action(drag_) != 0; };
    pump(500ms);
    for (int attempt = 0; attempt < 10 && !done; ++attempt) {
      move(kFromX, kFromY);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      for (int step = 1; step <= 20; ++step)
        move(kFromX + (to_x_ - kFromX) * step / 20, kFromY + (to_y_ - kFromY) * step / 20);
      // The target hears of a new position only once it answered the one
      // before, and only at a move: the hand rests and twitches by a pixel
      // until the target takes the drag, however long a loaded machine
      // makes that (a drag that never started is let go sooner).
      const auto give_up = std::chrono::steady_clock::now() + (drag_ ? 60s : 2s);
      for (int twitch = 1; !taken() && !done && std::chrono::steady_clock::now() < give_up; ++twitch) {
        pump(250ms);
        move(to_x_ + twitch % 2, to_y_ + twitch % 2);
      }
      pump(500ms);
      move(to_x_, to_y_);
      pump(500ms);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      XFlush(display);
      // The drop is delivered once the target has the data: the drag ends.
      for (const auto end = std::chrono::steady_clock::now() + 30s;
           drag_ && !done && std::chrono::steady_clock::now() < end;)
        pump(50ms);
      pump(500ms);
    }
    gtk_widget_destroy(window);
    pump(100ms);
  }

  std::vector<std::string> uris_;
  int to_x_, to_y_;
  GdkDragContext* drag_ = nullptr;  // only on the drag's own thread
  std::thread thread_;
};

TEST_F(GtkAutomationTest, FilesDroppedFromAnotherWindowReachThePageAsPaths) {
  const fs::path folder = home.path() / "My Film";
  fs::create_directories(folder);
  std::FILE* file = std::fopen((folder / "shot 1.png").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  g_autofree char* file_uri = g_filename_to_uri((folder / "shot 1.png").c_str(), nullptr, nullptr);
  g_autofree char* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);

  const auto window = program_window_at(1000);
  ASSERT_TRUE(window);
  const int to_x = 400, to_y = 150;  // on the screen, inside the main window
  DragSource source({file_uri, "https://example.com/a.png", folder_uri}, to_x, to_y);
  const Json drop = process->wait_for_event([](const Json& e) { return e.value("event", "") == "native-file-drop"; });
  source.done = true;
  // Only the local files, and where the pointer let go in the view: the
  // place the view last heard of, which on a loaded machine may be the
  // pixel the hand twitched to on its way back.
  EXPECT_EQ(drop["payload"]["paths"], Json::array({(folder / "shot 1.png").string(), folder.string()}));
  const int off_x = drop["payload"]["position"].value("x", -1) - (to_x - window->first);
  const int off_y = drop["payload"]["position"].value("y", -1) - (to_y - window->second);
  EXPECT_TRUE((off_x == 0 || off_x == 1) && off_y == off_x) << drop["payload"]["position"].dump();
}

}  // namespace
}  // namespace mirevak::e2e
