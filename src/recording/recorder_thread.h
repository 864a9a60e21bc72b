#pragma once
// The body of a recording's own thread: checks the window, opens its capture
// and records it until a stop request, the window's closing or a failure.

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/window_capture.h"
#include "recording/stop_signal.h"

namespace mirevak::recording {

// At most one frame in this interval reaches the recorder.
inline constexpr std::chrono::milliseconds kFrameInterval{16};

struct RecorderArguments {
  std::filesystem::path partial_path;
  platform::NativeWindowHandle window;
  std::shared_ptr<StopSignal> stop_requested;
};

// Nothing when the recording ended with a complete file; otherwise the
// message the commands report.
Status capture_main_window(const RecorderArguments& args, const platform::WindowCaptureOpener& open_capture);

}  // namespace mirevak::recording
