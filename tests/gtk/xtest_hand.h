#pragma once
// The X server's keyboard and pointer driven through XTest, as a hand would:
// the events come from the server like a user's, with its own time stamps.

#include <chrono>
#include <string>
#include <thread>

#include "base/json.h"
#include "gtk/program_windows_support.h"

// Last: Xlib's macros (None, Status, Bool) would hide the names above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mirevak::testing {

class XTestHand {
 public:
  // The server's key repeat off: on a loaded machine a key's release may come
  // late enough to repeat it, which is not what these tests are about.
  XTestHand() : display_(XOpenDisplay(nullptr)) {
    if (display_) XAutoRepeatOff(display_);
    // A window looked at may be gone by then (a menu closing): no reason to
    // end the test, which Xlib's own handler would.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XTestHand() {
    if (display_) XCloseDisplay(display_);
  }
  XTestHand(const XTestHand&) = delete;
  XTestHand& operator=(const XTestHand&) = delete;
  bool ready() const { return display_ != nullptr; }

  void move(const ShownWindow& window, const Json& point) {
    XTestFakeMotionEvent(display_, -1, window.x + point["x"].get<int>(), window.y + point["y"].get<int>(), CurrentTime);
    XFlush(display_);
  }

  // The pointer carried from where it is to `point` in `steps` moves a few
  // milliseconds apart, over whatever lies between, as a hand carries it
  // across a page (its hover effects see every step).
  void glide(const ShownWindow& window, const Json& point, int steps = 12) {
    Window root = 0, child = 0;
    int from_x = 0, from_y = 0, in_x = 0, in_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &from_x, &from_y, &in_x, &in_y, &mask))
      return move(window, point);
    const int to_x = window.x + point["x"].get<int>(), to_y = window.y + point["y"].get<int>();
    for (int step = 1; step <= steps; ++step) {
      XTestFakeMotionEvent(display_, -1, from_x + (to_x - from_x) * step / steps,
                           from_y + (to_y - from_y) * step / steps, CurrentTime);
      XFlush(display_);
      pause(std::chrono::milliseconds(8));
    }
  }

  // The pointer brought onto the spot, as a hand moves it, and pressed as
  // it arrives; the button held for a moment.
  void click(const ShownWindow& window, const Json& point, unsigned button = 1) {
    arrive(window, point);
    button_event(button, true);
    pause(std::chrono::milliseconds(40));
    button_event(button, false);
  }

  // Two clicks on the spot, as quick as a hand double-clicks.
  void double_click(const ShownWindow& window, const Json& point) {
    arrive(window, point);
    for (int press = 0; press < 2; ++press) {
      if (press > 0) pause(std::chrono::milliseconds(60));
      button_event(1, true);
      pause(std::chrono::milliseconds(30));
      button_event(1, false);
    }
  }

  // When the last press went to the server, on the system clock (a page's
  // Date.now() tells time on the same clock).
  std::chrono::system_clock::time_point last_press() const { return last_press_; }

  // The left button pressed at `from`, moved in steps to `to`, released there.
  void drag(const ShownWindow& window, const Json& from, const Json& to) {
    move(window, from);
    pause(std::chrono::milliseconds(30));
    button_event(1, true);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
      pause(std::chrono::milliseconds(15));
      const auto at = [&](const char* axis) {
        return from[axis].get<int>() + (to[axis].get<int>() - from[axis].get<int>()) * step / kSteps;
      };
      move(window, Json{{"x", at("x")}, {"y", at("y")}});
    }
    pause(std::chrono::milliseconds(30));
    button_event(1, false);
  }

  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

  // `sym` pressed while `held` (a modifier) is down.
  void chord(KeySym held, KeySym sym) {
    const KeyCode modifier = XKeysymToKeycode(display_, held);
    XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
    key(sym);
    XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
    XFlush(display_);
  }

  // Lower-case letters, digits, spaces, commas and hyphens, `gap` apart.
  void type(const std::string& text, std::chrono::milliseconds gap = std::chrono::milliseconds(30)) {
    for (char c : text) {
      key(c == ' ' ? XK_space : c == ',' ? XK_comma : c == '-' ? XK_minus : static_cast<KeySym>(c));
      pause(gap);
    }
  }

  // Whether a popup (a menu) shows: while one does, it holds the pointer,
  // and the server gives a click to it wherever the click lands.
  bool popup_shown() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes a;
        shown = XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
                a.width > 20 && a.height > 20;
      }
      XFree(children);
    }
    return shown;
  }

  // Waits until popup_shown() says `shown`, for a few seconds at most.
  bool wait_for_popup(bool shown) {
    for (int i = 0; i < 100; ++i, pause(std::chrono::milliseconds(50)))
      if (popup_shown() == shown) return true;
    return false;
  }

  static void pause(std::chrono::milliseconds time) {
    if (time.count() > 0) std::this_thread::sleep_for(time);
  }

 private:
  // The last few steps onto the spot, as a hand slows down on it.
  void arrive(const ShownWindow& window, const Json& point) {
    for (int step = 3; step >= 0; --step) {
      move(window, Json{{"x", point["x"].get<int>() - 8 * step}, {"y", point["y"].get<int>()}});
      pause(std::chrono::milliseconds(10));
    }
  }

  void button_event(unsigned button, bool down) {
    if (down) last_press_ = std::chrono::system_clock::now();
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  Display* display_;
  std::chrono::system_clock::time_point last_press_{};
};

}  // namespace mirevak::testing
