/*
 * Keeps the current recording in active_, under mutex_, from its start until its file is
 * published. start() runs run_recorder on a new thread, which writes the partial file and leaves
 * its result in a shared ThreadOutcome that the command side polls or waits on. Once the thread
 * has ended, the next status(), start() or stop() takes the recording out of active_, joins the
 * thread through collect() and, if the result was good, moves the file to its final name. That
 * order matters: the file is complete only after the recorder has ended.
 */
#include "recording/window_recording.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/cause.h"
#include "recording/mp4_encoder.h"
#include "recording/recorder_thread.h"
#include "recording/recording_refusals.h"

namespace mirevak::recording {

namespace fs = std::filesystem;

namespace {

// What the recorder thread left: its result once it has ended.
struct ThreadOutcome {
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  bool abnormal = false;  // a failure escaped the thread's body
  Status result;

  void store(bool escaped, Status status) {
    {
      // All three fields change under one lock, so a waiter that sees ended also sees the final
      // result.
      std::lock_guard lock(mutex);
      abnormal = escaped;
      result = std::move(status);
      ended = true;
    }
    ended_cv.notify_all();
  }
  bool has_ended() {
    std::lock_guard lock(mutex);
    return ended;
  }
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return ended_cv.wait_for(lock, limit, [this] { return ended; });
  }
};

// The local start time as the file names carry it: 20260314-091502-042.
std::string file_time_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same instant as the seconds, so both parts of the name agree; 7 ms is written
  // as "-007" to keep names the same length and in time order.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  std::snprintf(text + n, sizeof text - n, "-%03d", static_cast<int>(millis));
  return text;
}

// Moves the file to `target`, never over an existing file.
int rename_without_replacing(const fs::path& from, const fs::path& target) {
  // The flag makes the check for an existing name and the move one step, so a file appearing in
  // between cannot be overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes mean the flag or the call is not supported and lead to the link fallback. Any
  // other code, EEXIST included, goes back to the caller, which uses EEXIST to try another name.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a new link fails on an existing name too.
  if (::link(from.c_str(), target.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

// One recording as the command side holds it. The stop signal and the outcome are shared with the
// thread, so they stay valid whichever side lets go first.
struct WindowRecording::Active {
  fs::path output_path;
  fs::path partial_path;
  std::shared_ptr<StopSignal> stop_requested;
  std::shared_ptr<ThreadOutcome> outcome;
  std::thread thread;

  bool running() const { return thread.joinable() && !outcome->has_ended(); }
  std::string output_text() const { return output_path.string(); }
};

namespace {

Result<fs::path> publish(const WindowRecording::Active& recording) {
  return publish_recording(recording.partial_path, recording.output_path);
}

// The recordings folder, made when it is missing.
Result<fs::path> made_save_dir(const RecordingPorts& ports) {
  const fs::path dir = MV_TRY(recording_save_dir(ports.videos_dir ? ports.videos_dir() : std::nullopt));
  std::error_code ec;
  // An existing folder is no error here, which is why ec is tested and not the returned bool.
  fs::create_directories(dir, ec);
  if (ec)
    return fail(
        AppError::message(base::with_cause(kCreateSaveFolderFailedText, ec.message(), base::kFullWidthCauseMark)));
  return dir;
}

// Waits for the thread of an ended recording and reads its outcome.
Status collect(WindowRecording::Active& recording) {
  // Callers come here once the outcome is stored or the thread is not joinable, so the join waits
  // just for the thread's last steps.
  if (recording.thread.joinable()) recording.thread.join();
  std::lock_guard lock(recording.outcome->mutex);
  if (recording.outcome->abnormal) return fail(AppError::message(std::string(kThreadAbortedText)));
  return recording.outcome->result;
}

void run_recorder(const RecorderArguments& args, const platform::WindowCaptureOpener& open_capture,
                  const std::function<void(const std::string&)>& name_thread,
                  const std::shared_ptr<ThreadOutcome>& outcome) {
  if (name_thread) name_thread("mirevak-window-recording");
  Status result;
  bool escaped = false;
  // An exception leaving a thread's function would end the whole process; here it becomes the
  // abnormal flag, which collect() turns into an error.
  try {
    result = capture_main_window(args, open_capture);
  } catch (...) {
    escaped = true;
  }
  // Stored last, since has_ended() and wait_for() take it as the sign that recording is over.
  outcome->store(escaped, std::move(result));
}

}  // namespace

Result<fs::path> publish_recording(const fs::path& partial_path, const fs::path& output_path) {
  // The first try uses the name itself and later ones add a number: "a.mp4", then "a-2.mp4", up to
  // "a-999.mp4". Only a taken name moves the loop on; any other error ends it at once.
  for (int n = 1; n < 1000; ++n) {
    fs::path target = output_path;
    if (n > 1) target.replace_filename(output_path.stem().string() + "-" + std::to_string(n) + ".mp4");
    const int error = rename_without_replacing(partial_path, target);
    if (error == 0) return target;
    if (error != EEXIST) return fail(AppError::message(std::strerror(error)));
  }
  return fail(AppError::message(std::strerror(EEXIST)));
}

Result<fs::path> recording_save_dir(const std::optional<fs::path>& videos_dir) {
  if (!videos_dir || videos_dir->empty()) return fail(AppError::message(std::string(kNoSaveFolderText)));
  return *videos_dir / "MirevakVorn" / "录屏";
}

WindowRecording::WindowRecording(RecordingPorts ports) : ports_(std::move(ports)) {}

WindowRecording::~WindowRecording() { (void)stop(); }

RecordingStatus WindowRecording::status() {
  std::lock_guard lock(mutex_);
  if (!active_) return {};
  if (active_->running()) return {true, active_->output_text()};
  // Emptying active_ means an ended recording is reported once; the next call answers the default
  // status. The planned path is shown unless publishing succeeds, which may have picked a numbered
  // name.
  auto ended = std::move(active_);
  std::string shown = ended->output_text();
  if (collect(*ended)) {
    if (auto published = publish(*ended)) shown = published->string();
  }
  return {false, shown};
}

Result<RecordingStatus> WindowRecording::start(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  if (active_) {
    if (active_->running()) return RecordingStatus{true, active_->output_text()};
    // Ended by itself and not yet collected: a complete file is published.
    auto ended = std::move(active_);
    if (collect(*ended)) (void)publish(*ended);
  }
  const fs::path dir = MV_TRY(made_save_dir(ports_));

  // Held locally until the start check has passed, so a failure on the way leaves active_ empty
  // and the next start can begin afresh.
  auto recording = std::make_unique<Active>();
  const std::string name = "MirevakVorn-" + file_time_now();
  recording->output_path = dir / (name + ".mp4");
  recording->partial_path = dir / (name + ".recording.mp4");

  auto window = ports_.native_window(window_label);
  if (!window)
    return fail(AppError::message(
        base::with_cause(kReadWindowHandleFailedText, window.error().display(), base::kFullWidthCauseMark)));
  // The encoder's libraries are loaded before the recording's clock starts.
  if (auto loaded = Mp4Encoder::load(); !loaded) {
    return fail(AppError::message(
        base::with_cause(kEncoderInitFailedText, loaded.error().display(), base::kFullWidthCauseMark)));
  }

  recording->stop_requested = std::make_shared<StopSignal>();
  recording->outcome = std::make_shared<ThreadOutcome>();
  RecorderArguments args{recording->partial_path, *window, recording->stop_requested};
  try {
    recording->thread =
        std::thread(run_recorder, std::move(args), ports_.open_capture, ports_.name_thread, recording->outcome);
  } catch (const std::system_error& e) {
    return fail(
        AppError::message(base::with_cause(kThreadCreateFailedText, e.code().message(), base::kFullWidthCauseMark)));
  }

  // A recorder that cannot record ends at once; its answer is the start's.
  if (recording->outcome->wait_for(ports_.start_check)) {
    // An early end counts as a failed start even when the result is good, so that file is removed
    // too. After an abnormal end the partial file is left in place.
    Status ended = collect(*recording);
    std::error_code ignored;
    if (!ended) {
      if (ended.error().display() != kThreadAbortedText) fs::remove(recording->partial_path, ignored);
      return fail(std::move(ended.error()));
    }
    fs::remove(recording->partial_path, ignored);
    return fail(AppError::message(std::string(kThreadNotStartedText)));
  }
  RecordingStatus answer{true, recording->output_text()};
  active_ = std::move(recording);
  return answer;
}

Result<RecordingStatus> WindowRecording::stop() {
  // The recording is taken out under the lock but waited for without it, so status() and start()
  // are not held up for as long as stop_wait. Meanwhile status() reports no recording, and a new
  // one may start.
  std::unique_ptr<Active> recording;
  {
    std::lock_guard lock(mutex_);
    recording = std::move(active_);
  }
  if (!recording) return RecordingStatus{};
  recording->stop_requested->request();
  if (!recording->thread.joinable()) return fail(AppError::message(std::string(kThreadAbortedText)));
  if (!recording->outcome->wait_for(ports_.stop_wait)) {
    // Still completing its file: kept, so that a later status or stop
    // collects and publishes it.
    std::lock_guard lock(mutex_);
    // A start during the wait may have filled the slot, and that newer recording must not be
    // replaced. The older thread is then detached, because destroying a joinable std::thread
    // terminates the process; it keeps its own copies of what it uses.
    if (!active_) {
      active_ = std::move(recording);
    } else {
      recording->thread.detach();
    }
    return fail(AppError::message(std::string(kThreadNotEndedText)));
  }
  // A failed recording returns here, before publishing, so its file never gets the final name.
  MV_TRY(collect(*recording));
  auto published = publish(*recording);
  if (!published)
    return fail(AppError::message(
        base::with_cause(kPublishFailedText, published.error().display(), base::kFullWidthCauseMark)));
  return RecordingStatus{false, published->string()};
}

Status WindowRecording::open_folder() {
  // The folder is created if needed, so opening it works before the first recording as well.
  const fs::path dir = MV_TRY(made_save_dir(ports_));
  if (auto opened = ports_.open_path(dir.string()); !opened) {
    return fail(AppError::message(
        base::with_cause(kOpenSaveFolderFailedText, opened.error().display(), base::kFullWidthCauseMark)));
  }
  return {};
}

}  // namespace mirevak::recording
