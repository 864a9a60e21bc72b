#pragma once
// The application's one window recording: the commands' side of it. A
// recording runs on a thread of its own (recorder_thread.h) and writes
// "<name>.recording.mp4" in the save folder; when it has ended well the file
// is published as "<name>.mp4" (or, when that name is taken, under the next
// free "<name>-N.mp4"), never over an older file.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window_capture.h"
#include "records/record.h"

namespace mirevak::recording {

struct RecordingStatus {
  bool isRecording = false;
  std::optional<std::string> outputPath;  // null when there is no recording to report

  bool operator==(const RecordingStatus&) const = default;
};

struct RecordingPorts {
  // The display surface of the window with this label.
  std::function<Result<platform::NativeWindowHandle>(const std::string& label)> native_window;
  platform::WindowCaptureOpener open_capture;
  // Opens a folder with the desktop's default handler.
  std::function<Status(const std::string& path)> open_path;
  // The folder that the recordings folder goes in (the user's videos
  // folder); none when it cannot be known.
  std::function<std::optional<std::filesystem::path>()> videos_dir;
  // Names the calling thread (for logs and crash reports).
  std::function<void(const std::string& name)> name_thread;
  // A recorder that ends within this time after the start has failed to start.
  std::chrono::milliseconds start_check{250};
  // How long a stop waits for the recorder to complete its file.
  std::chrono::milliseconds stop_wait{20'000};
};

// "录屏" in "MirevakVorn" of the videos folder.
Result<std::filesystem::path> recording_save_dir(const std::optional<std::filesystem::path>& videos_dir);

// Moves a finished recording's file to `output_path`, or, when an older file
// has that name, to the first free "<stem>-N.mp4" beside it; answers where it went.
Result<std::filesystem::path> publish_recording(const std::filesystem::path& partial_path,
                                                const std::filesystem::path& output_path);

class WindowRecording {
 public:
  explicit WindowRecording(RecordingPorts ports);
  // A recording still running is stopped and published.
  ~WindowRecording();
  WindowRecording(const WindowRecording&) = delete;
  WindowRecording& operator=(const WindowRecording&) = delete;

  // Never fails; collects (and publishes) a recording that ended by itself.
  RecordingStatus status();
  // Records the window with this label; a running recording answers its own status.
  Result<RecordingStatus> start(const std::string& window_label);
  // Wakes the recorder and waits (bounded) for its file. Call it off the main thread.
  Result<RecordingStatus> stop();
  Status open_folder();

  struct Active;

 private:
  RecordingPorts ports_;
  std::mutex mutex_;
  std::unique_ptr<Active> active_;
};

}  // namespace mirevak::recording

namespace mirevak::records {
template <>
struct RecordInfo<recording::RecordingStatus> {
  using R = recording::RecordingStatus;
  static constexpr std::string_view name = "RecordingStatus";
  static constexpr auto fields =
      std::tuple{required("isRecording", &R::isRecording), optional("outputPath", &R::outputPath)};
};
}  // namespace mirevak::records
