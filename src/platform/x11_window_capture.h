#pragma once
// Captures one window of an X11 display on a connection of its own: the
// window's pixels through the shared-memory extension when the server offers
// it (else plain GetImage), the pointer through XFixes, and the window's end
// through its DestroyNotify.
//
// The X11 libraries live in a module (src/platform/x11/) loaded with the
// first capture, so that a run that records nothing does not load them.

#include <memory>

#include "platform/window_capture.h"

namespace mirevak::platform {

// The module's entry answers the function that opens a capture.
using OpenX11WindowCapture = Result<std::unique_ptr<WindowCapture>> (*)(const NativeWindowHandle& window);
inline constexpr const char* kX11CaptureEntry = "mirevak_x11_capture_entry";

// Loads the module on the first call; fails with the loader's text when it
// cannot be loaded.
Result<std::unique_ptr<WindowCapture>> open_x11_window_capture(const NativeWindowHandle& window);

}  // namespace mirevak::platform
