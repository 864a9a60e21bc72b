#pragma once
// What the tests of the program on a display share: the stand-in member
// service (support/member_stand_in.h), the program's mapped top-level
// windows as the X server shows them, and a capture of a screen area saved
// as a PNG.

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/member_stand_in.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirevak::testing {

// The program's environment for a run against the stand-in member service,
// over the closed outside addresses HeadlessProcess starts from: the pinned
// Codex CLI on the path.
inline std::map<std::string, std::string> program_env(const MemberStandIn& members) {
  const std::filesystem::path codex_bin =
      std::filesystem::path(MV_TEST_SOURCE_DIR).parent_path() / ".tools/codex/node_modules/.bin";
  const char* path = std::getenv("PATH");
  const std::string gateway = "http://127.0.0.1:" + std::to_string(members.gateway_port()) + "/api";
  return {{"MIREVAK_API_BASE_URL", "http://127.0.0.1:" + std::to_string(members.port()) + "/"},
          {"MIREVAK_GATEWAY_MODELS_URL", gateway + "/models"},
          {"MIREVAK_GATEWAY_API_BASE_URL", gateway + "/v1"},
          {"PATH", codex_bin.string() + ":" + (path ? path : "/usr/bin:/bin")}};
}

struct ShownWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level windows of the program (or of another whose X class
// name is `name`).
inline std::vector<ShownWindow> program_windows(const std::string& name = "mirevak-vorn") {
  std::vector<ShownWindow> found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      XClassHint hint{};
      if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
      if (!XGetClassHint(display, children[i], &hint)) continue;
      if (std::string(hint.res_name ? hint.res_name : "") == name)
        found.push_back({children[i], a.x, a.y, a.width, a.height});
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

// Raises the window and gives it the keyboard, as a click on it would with a
// window manager.
inline void bring_forward(const ShownWindow& w) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XRaiseWindow(display, w.id);
  XSetInputFocus(display, w.id, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Asks the window to close as a window manager does (its title bar's close
// button, Alt+F4): with the WM_DELETE_WINDOW message.
inline void close_as_window_manager(const ShownWindow& w) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = w.id;
  message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  message.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, w.id, False, NoEventMask, &message);
  XSync(display, False);
  XCloseDisplay(display);
}

// The window's area of the screen as RGB bytes, row by row, also saved as a
// PNG. The window is brought to the front first, as a click on it would (no
// window manager stacks the windows here). Empty when nothing was captured.
inline std::vector<guchar> capture_window(const ShownWindow& w, const std::filesystem::path& png) {
  std::vector<guchar> rgb;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return rgb;
  XRaiseWindow(display, w.id);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XImage* image = XGetImage(display, DefaultRootWindow(display), w.x, w.y, w.width, w.height, AllPlanes, ZPixmap);
  if (image) {
    rgb.resize(static_cast<std::size_t>(w.width) * w.height * 3);
    for (int y = 0; y < w.height; ++y) {
      for (int x = 0; x < w.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        guchar* out = &rgb[(static_cast<std::size_t>(y) * w.width + x) * 3];
        out[0] = (p >> 16) & 0xff, out[1] = (p >> 8) & 0xff, out[2] = p & 0xff;
      }
    }
    g_autoptr(GdkPixbuf) shot = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, w.width, w.height,
                                                         w.width * 3, nullptr, nullptr);
    gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}

}  // namespace mirevak::testing
