/*
 * Hands the capture module's bytes, linked into the program between two symbols, to the loader,
 * fetches the opening function through its entry and calls it; a failed load returns early.
 */
#include "platform/x11_window_capture.h"

#include "platform/embedded_module.h"

extern "C" const char mv_module_x11_capture_begin[];
extern "C" const char mv_module_x11_capture_end[];

namespace mirevak::platform {

Result<std::unique_ptr<WindowCapture>> open_x11_window_capture(const NativeWindowHandle& window) {
  const EmbeddedModule module{"x11_capture", {mv_module_x11_capture_begin, mv_module_x11_capture_end}};
  const OpenX11WindowCapture open = MV_TRY(embedded_module_entry<OpenX11WindowCapture>(module, kX11CaptureEntry));
  return open(window);
}

}  // namespace mirevak::platform
