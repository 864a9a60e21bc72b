#include "recording/recorder_thread.h"

#include "base/cause.h"
#include "recording/recording_refusals.h"
#include "recording/window_recorder.h"

namespace mirevak::recording {

namespace {

AppError capture_failure(std::string_view facility_text, const AppError& cause) {
  return AppError::message(
      base::with_cause(kCaptureFailedText, std::string(facility_text) + cause.display(), base::kFullWidthCauseMark));
}

// Capture times: a monotonic clock in 100-ns units.
std::int64_t capture_time(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
             at.time_since_epoch())
      .count();
}

struct Grabbed {
  Result<platform::WindowGrab> grab;
  std::chrono::steady_clock::time_point taken;
};

Grabbed grab_now(platform::WindowCapture& capture) {
  const auto taken = std::chrono::steady_clock::now();
  return {capture.grab(), taken};
}

// Hands one look at the window to the recorder; true when the window closed.
Result<bool> record(WindowRecorder& recorder, const Grabbed& grabbed) {
  if (!grabbed.grab)
    return fail(AppError::message(
        base::with_cause(kReadFrameFailedText, grabbed.grab.error().display(), base::kFullWidthCauseMark)));
  if (std::holds_alternative<platform::WindowClosed>(*grabbed.grab)) {
    MV_TRY(recorder.finish_on_close(capture_time(grabbed.taken)));
    return true;
  }
  if (const auto* frame = std::get_if<platform::WindowFrame>(&*grabbed.grab)) {
    MV_TRY(recorder.frame(*frame, capture_time(grabbed.taken)));
  }
  return false;
}

// The window is looked at once before a stop counts (the first look was
// taken before the encoder started), so even a recording stopped at once
// holds a picture.
Status record_frames(WindowRecorder& recorder, platform::WindowCapture& capture, StopSignal& stop,
                     const Grabbed& first) {
  if (MV_TRY(record(recorder, first))) return {};
  auto next = first.taken + kFrameInterval;
  while (!stop.wait_until(next)) {
    Grabbed grabbed = grab_now(capture);
    next = grabbed.taken + kFrameInterval;
    if (MV_TRY(record(recorder, grabbed))) return {};
  }
  return recorder.finish_on_stop(capture_time(std::chrono::steady_clock::now()));
}

}  // namespace

Status capture_main_window(const RecorderArguments& args, const platform::WindowCaptureOpener& open_capture) {
  auto capture = open_capture(args.window);
  if (!capture) return fail(capture_failure("", capture.error()));
  auto size = (*capture)->window_size();
  if (!size)
    return fail(AppError::message(
        base::with_cause(kReadWindowSizeFailedText, size.error().display(), base::kFullWidthCauseMark)));
  if (size->width <= 0 || size->height <= 0) return fail(AppError::message(std::string(kWindowSizeInvalidText)));
  // The first look comes before the encoder, which takes a while to start:
  // the video then begins when the recording did.
  const Grabbed first = grab_now(**capture);
  auto recorder = WindowRecorder::start(args.partial_path, *size);
  if (!recorder) return fail(capture_failure("New handler error: ", recorder.error()));
  if (auto recorded = record_frames(**recorder, **capture, *args.stop_requested, first); !recorded) {
    return fail(capture_failure("Frame handler error: ", recorded.error()));
  }
  return {};
}

}  // namespace mirevak::recording
