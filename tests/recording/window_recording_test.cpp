// The recording commands' state over a scripted window: the recorder thread,
// the encoder and the published files are real; only the window is made up.

#include "recording/window_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/temp_home.h"
#include "platform/x11_window_capture.h"
#include "recording/mp4_encoder.h"
#include "support/video_probe.h"

namespace mirevak::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the made-up window does; the test changes it while recording.
struct WindowScript {
  // Odd on purpose for the tests: a window of 641x361 has to be recorded as 640x360. The fields
  // are atomic because the recorder thread reads them while the test changes them.
  std::atomic<int> width{641};
  std::atomic<int> height{361};
  std::atomic<bool> closed{false};
  std::atomic<bool> broken{false};  // grabs fail
  // Counts failures actually met, so a test can wait until the recorder has run into one instead
  // of guessing a delay.
  std::atomic<int> failed_grabs{0};
  std::atomic<int> frames{0};

  // The recorder has taken a first picture (its encoder is slow to start on
  // a busy machine).
  void wait_for_a_frame() const {
    // Gives up after about 5 seconds (1000 waits of 5 ms) without failing, so the checks that
    // follow must catch a recorder that never started.
    for (int i = 0; i < 1000 && frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

class ScriptedCapture final : public platform::WindowCapture {
 public:
  // The script is shared, so it stays valid for a capture still in use after the test has moved on
  // to a new script.
  explicit ScriptedCapture(std::shared_ptr<WindowScript> script) : script_(std::move(script)) {}
  Result<platform::WindowSize> window_size() override { return platform::WindowSize{script_->width, script_->height}; }
  Result<platform::WindowGrab> grab() override {
    // A failed grab is an error, while a closed window below is an ordinary result; the recorder
    // ends in both cases, but only the error is reported as a failure.
    if (script_->broken) {
      ++script_->failed_grabs;
      return fail(AppError::message("boom"));
    }
    if (script_->closed) return platform::WindowGrab{platform::WindowClosed{}};
    // A still window: the same grey picture every time.
    pixels_.assign(static_cast<std::size_t>(script_->width) * script_->height * 4, 0x80);
    ++script_->frames;
    return platform::WindowGrab{platform::WindowFrame{script_->width, script_->height, pixels_.data()}};
  }

 private:
  std::shared_ptr<WindowScript> script_;
  std::vector<std::uint8_t> pixels_;
};

using mirevak::testing::probe_video;

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  // With an error code a missing folder yields an empty list instead of an exception, which the
  // failed starts rely on. Sorting is needed because directory order is unspecified.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

class WindowRecordingTest : public ::testing::Test {
 public:
  // The encoder's libraries are loaded once, up front, so that the timings
  // below measure recordings rather than the first load.
  static void SetUpTestSuite() { ASSERT_TRUE(Mp4Encoder::load()); }

  // The callbacks hold this and read the fixture's fields when called, so a test can still change
  // them after building the recording, and the recording must not outlive the fixture.
  RecordingPorts ports() {
    RecordingPorts p;
    p.native_window = [](const std::string& label) -> Result<platform::NativeWindowHandle> {
      if (label != "main") return fail(AppError::message("window not found: " + label));
      // The handle's values are placeholders; the scripted capture never looks at them.
      return platform::NativeWindowHandle{":test", 42};
    };
    p.open_capture = [this](const platform::NativeWindowHandle&) -> Result<std::unique_ptr<platform::WindowCapture>> {
      if (capture_refused) return fail(AppError::message("Failed to open the X11 display :test"));
      return std::unique_ptr<platform::WindowCapture>(new ScriptedCapture(script));
    };
    p.open_path = [this](const std::string& path) -> Status {
      opened.push_back(path);
      return {};
    };
    p.videos_dir = [this]() -> std::optional<fs::path> { return videos; };
    return p;
  }
  // Needs videos to be set; a test that clears it must not call this.
  fs::path save_dir() const { return *videos / "MirevakVorn" / "录屏"; }

  // Must stay above videos, whose initialiser uses its path: members are initialised in the order
  // they are declared.
  app::testing::TempDir temp;
  std::optional<fs::path> videos = temp.path() / "Videos";
  std::shared_ptr<WindowScript> script = std::make_shared<WindowScript>();
  bool capture_refused = false;
  std::vector<std::string> opened;
};

TEST_F(WindowRecordingTest, StartStatusAndStopPublishAnH264FileAsLongAsTheRecording) {
  WindowRecording recording(ports());
  EXPECT_EQ(recording.status(), (RecordingStatus{false, std::nullopt}));

  // The clock starts before start() and is read before stop(), so recorded covers the setup but
  // not the finishing of the file.
  const auto began = std::chrono::steady_clock::now();
  auto started = recording.start("main");
  ASSERT_TRUE(started) << started.error().display();
  ASSERT_TRUE(started->isRecording);
  const fs::path output(*started->outputPath);
  EXPECT_EQ(output.parent_path(), save_dir());
  EXPECT_TRUE(output.filename().string().starts_with("MirevakVorn-"));
  EXPECT_EQ(output.extension(), ".mp4");
  // A second start answers the running recording.
  EXPECT_EQ(*recording.start("main"), *started);
  EXPECT_EQ(recording.status(), *started);
  // While recording, the data goes to a neighbour of the final file with ".recording" in its name;
  // the final name appears only once the recording is complete.
  EXPECT_TRUE(fs::exists(save_dir() / (output.stem().string() + ".recording.mp4")));

  std::this_thread::sleep_for(1s);
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  auto stopped = recording.stop();
  ASSERT_TRUE(stopped) << stopped.error().display();
  EXPECT_EQ(*stopped, (RecordingStatus{false, output.string()}));
  EXPECT_EQ(files_in(save_dir()), std::vector<fs::path>{output}) << "the in-progress file is gone";

  // The window never changed, yet the video lasts as long as the recording.
  const auto video = probe_video(output);
  EXPECT_EQ(video.codec, "h264");
  // The window's 641x361, each side rounded down to an even number.
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 360);
  // Frames are still needed while nothing moves: a file holding only changes would be far shorter
  // than the recorded second.
  EXPECT_NEAR(video.duration, recorded, 0.35);

  // The finished path is handed out once; a further stop is no error and has nothing to report.
  EXPECT_EQ(*recording.stop(), (RecordingStatus{false, std::nullopt}));
  EXPECT_EQ(recording.status(), (RecordingStatus{false, std::nullopt}));
}

TEST_F(WindowRecordingTest, AWindowThatClosesEndsTheRecordingWhichStatusPublishes) {
  WindowRecording recording(ports());
  auto started = recording.start("main");
  ASSERT_TRUE(started) << started.error().display();
  // Closing before the first picture would leave nothing to make a video from.
  script->wait_for_a_frame();
  script->closed = true;
  RecordingStatus status = recording.status();
  // Polls for up to 5 seconds and keeps the status that ended the loop: the call that first sees
  // the end is the one that carries the path.
  for (int i = 0; i < 500 && status.isRecording; ++i) {
    std::this_thread::sleep_for(10ms);
    status = recording.status();
  }
  EXPECT_EQ(status, (RecordingStatus{false, started->outputPath}));
  EXPECT_EQ(files_in(save_dir()), std::vector<fs::path>{fs::path(*started->outputPath)});
  EXPECT_EQ(probe_video(*started->outputPath).codec, "h264");
  // That status already delivered the result, so stop finds nothing left to publish.
  EXPECT_EQ(*recording.stop(), (RecordingStatus{false, std::nullopt}));
}

TEST_F(WindowRecordingTest, ARecorderThatFailsLaterIsReportedByStopAndNothingIsPublished) {
  WindowRecording recording(ports());
  auto started = recording.start("main");
  ASSERT_TRUE(started) << started.error().display();
  script->broken = true;
  // Once a grab has failed the recorder ends by itself.
  for (int i = 0; i < 500 && script->failed_grabs == 0; ++i) std::this_thread::sleep_for(10ms);
  // stop hands over the recorder's error, with the capture's "boom" at its end. The failure is
  // then forgotten, as the idle status below shows.
  auto stopped = recording.stop();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "X11 capture 失败：Frame handler error: 读取录屏帧失败：boom");
  EXPECT_FALSE(fs::exists(*started->outputPath));
  EXPECT_EQ(recording.status(), (RecordingStatus{false, std::nullopt}));
}

TEST_F(WindowRecordingTest, AFailedStartAnswersWhyAndLeavesNoFileAndNoRecording) {
  // arrange gets the fixture as an argument, so one table can hold cases that each break something
  // different before the start.
  struct Case {
    std::string name;
    std::function<void(WindowRecordingTest&)> arrange;
    std::string window = "main";
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no size", [](WindowRecordingTest& t) { t.script->width = 0; }, "main", "MirevakVorn 窗口尺寸无效"},
      {"no display", [](WindowRecordingTest& t) { t.capture_refused = true; }, "main",
       "X11 capture 失败：Failed to open the X11 display :test"},
      {"no handle", [](WindowRecordingTest&) {}, "other", "读取 MirevakVorn 窗口句柄失败：window not found: other"},
      {"no videos folder", [](WindowRecordingTest& t) { t.videos.reset(); }, "main", "无法确定录屏保存目录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case changed: the first leaves a width of 0, the second a refused
    // capture.
    script = std::make_shared<WindowScript>();
    capture_refused = false;
    videos = temp.path() / "Videos";
    c.arrange(*this);
    WindowRecording recording(ports());
    auto started = recording.start(c.window);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().display(), c.error);
    // The last case clears the videos folder, and save_dir() cannot be asked without one.
    if (videos) {
      EXPECT_TRUE(files_in(save_dir()).empty());
    }
    EXPECT_EQ(recording.status(), (RecordingStatus{false, std::nullopt}));
  }
}

TEST_F(WindowRecordingTest, ARunningRecordingIsCompletedWhenTheApplicationEnds) {
  std::optional<RecordingStatus> started;
  {
    // No stop is called: leaving this block destroys the recording, and the destructor itself has
    // to finish and publish the file. The status is kept outside the block to know which file to
    // expect.
    WindowRecording recording(ports());
    started = *recording.start("main");
  }
  EXPECT_EQ(files_in(save_dir()), std::vector<fs::path>{fs::path(*started->outputPath)});
  EXPECT_EQ(probe_video(*started->outputPath).codec, "h264");
}

TEST_F(WindowRecordingTest, OpenFolderCreatesTheFolderAndOpensIt) {
  WindowRecording recording(ports());
  // Nothing has been recorded, so the folder does not exist until this call makes it.
  ASSERT_TRUE(recording.open_folder());
  EXPECT_TRUE(fs::is_directory(save_dir()));
  EXPECT_EQ(opened, std::vector<std::string>{save_dir().string()});
}

TEST(PublishRecording, AnOlderFileOfTheSameNameIsNeverReplaced) {
  const app::testing::TempDir temp;
  const fs::path output = temp / "MirevakVorn-20260101-000000-000.mp4";
  // The wanted name and its "-2" variant are both taken, so the new file must end up as "-3".
  for (const auto& name : {"MirevakVorn-20260101-000000-000.mp4", "MirevakVorn-20260101-000000-000-2.mp4"}) {
    std::ofstream(temp / name) << "older";
  }
  std::ofstream(temp / "new.recording.mp4") << "newer";
  auto published = publish_recording(temp / "new.recording.mp4", output);
  ASSERT_TRUE(published) << published.error().display();
  EXPECT_EQ(*published, temp / "MirevakVorn-20260101-000000-000-3.mp4");
  std::string text;
  // Reading with >> takes a single word, which is all the older file holds.
  std::ifstream(output) >> text;
  EXPECT_EQ(text, "older");
  // Publishing moves the file: the in-progress name must be gone, not left as a second copy.
  EXPECT_FALSE(fs::exists(temp / "new.recording.mp4"));
}

TEST(Mp4Encoder, RefusesToWriteThroughAPlantedLink) {
  const app::testing::TempDir temp;
  std::ofstream(temp / "victim") << "keep";
  fs::create_symlink(temp / "victim", temp / "x.recording.mp4");
  // The link stands at the name the encoder wants to create. Creation must fail there, because
  // opening through the link would empty the victim file.
  auto encoder = Mp4Encoder::create(temp / "x.recording.mp4", 64, 64);
  ASSERT_FALSE(encoder);
  EXPECT_TRUE(encoder.error().display().starts_with("I/O error: ")) << encoder.error().display();
  std::string text;
  std::ifstream(temp / "victim") >> text;
  EXPECT_EQ(text, "keep");
}

// A recording loads the encoder's module and then the capture's: the second
// is its own module, not taken for the first.
TEST(WindowCaptureModule, LoadsAfterTheEncoderModule) {
  // The order is the point of this test: the encoder's module has to be in place before the
  // capture's is asked for.
  ASSERT_TRUE(Mp4Encoder::load());
  auto capture = platform::open_x11_window_capture({":mv-no-such-display", 0});
  ASSERT_FALSE(capture);
  // No such display exists, so the call must fail, but with the capture's own message, which shows
  // that its code was reached.
  EXPECT_EQ(capture.error().display(), "Failed to open the X11 display :mv-no-such-display");
}

}  // namespace
}  // namespace mirevak::recording
