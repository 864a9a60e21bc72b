#pragma once
// Captures one window of an X11 display on a connection of its own: the
// window's pixels through the shared-memory extension when the server offers
// it (else plain GetImage), the pointer through XFixes, and the window's end
// through its DestroyNotify.

#include "platform/window_capture.h"

namespace mirevak::platform {

Result<std::unique_ptr<WindowCapture>> open_x11_window_capture(const NativeWindowHandle& window);

}  // namespace mirevak::platform
