#pragma once
// Capturing the content of one of our own windows, frame by frame. The
// recorder reaches the window system only through this port; the X11
// implementation lives in platform/x11/, tests pass scripted sources.

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::platform {

// A picture of the window: top-down rows of 4-byte pixels in the order blue,
// green, red, alpha, each row width × 4 bytes, one directly after the other.
// The pixels stay valid until the next call on the capture.
struct WindowFrame {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

// What one look at the window found.
struct WindowClosed {};
struct WindowHidden {};  // not on screen now (minimised, hidden): nothing to grab
using WindowGrab = std::variant<WindowFrame, WindowHidden, WindowClosed>;

class WindowCapture {
 public:
  virtual ~WindowCapture() = default;
  // The window's size on the screen now.
  virtual Result<WindowSize> window_size() = 0;
  // The window's content now, the pointer drawn in when it is over the window.
  virtual Result<WindowGrab> grab() = 0;
};

// Opens a capture of a window; the capture is then used by one thread only.
using WindowCaptureOpener = std::function<Result<std::unique_ptr<WindowCapture>>(const NativeWindowHandle&)>;

}  // namespace mirevak::platform
