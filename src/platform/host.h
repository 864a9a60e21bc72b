#pragma once
// The window system as the application sees it. Two hosts implement it: the
// GTK host (real windows with a web view each) and the headless host (no
// window system; commands and events as JSON lines on standard streams).
//
// Window, tray, dialog and clipboard calls are made on the main thread only;
// other threads post to it with post_to_main.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::platform {

struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // relative to the page's origin
  std::string title = "MirevakVorn";
  int width = 1280;
  int height = 720;
  int min_width = 0;
  int min_height = 0;
  std::optional<int> x, y;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
  // Files dropped from the desktop reach the page as paths (the GTK host).
  bool drag_drop_enabled = false;
};

// Where a window is drawn, for capturing it: the X display's name and the
// window's X11 id.
struct NativeWindowHandle {
  std::string display;
  unsigned long xid = 0;
};

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  bool fullscreen = false;
};

enum class Theme { System, Light, Dark };

struct TrayItem {
  std::string id;
  std::string label;
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::vector<TrayItem> items;
};

// The native question asked when a window's page has not answered in time
// whether the window may close (a script that does not end): close the
// window anyway, or wait for the page. Labels may carry a mnemonic.
struct HungPageQuestion {
  std::string title;
  std::string message;
  std::string close_anyway;
  std::string wait;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots, lower case
};

// A call from a page: a program command or a shell facility ("plugin:...").
struct Request {
  std::string cmd;
  Json args = Json::object();
  std::string window = "main";  // the calling window's label, as the host knows it
};
// Answers a request exactly once; safe to call from any thread.
using Reply = std::function<void(Result<Json>)>;

// What the host tells the application.
struct HostHooks {
  // A page called a command.
  std::function<void(Request, Reply)> request;
  // A page finished loading in a window.
  std::function<void(std::string_view label)> page_loaded;
  // A window is asked to close; answer true to prevent the close.
  std::function<bool(std::string_view label)> close_requested;
  // The application is asked to exit (code given for an explicit exit, none
  // when the last window went away); answer true to prevent the exit.
  std::function<bool(std::optional<int> code)> exit_requested;
  // The event loop is ending.
  std::function<void()> exiting;
  // A tray menu item, or a click on the tray icon ("" for the icon itself).
  std::function<void(std::string_view item_id)> tray_activated;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual std::string_view kind() const = 0;  // "gtk" or "headless"
  virtual void set_hooks(HostHooks hooks) = 0;

  // Runs fn on the main thread, after the current main-thread work.
  virtual void post_to_main(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;

  // Windows by label.
  virtual Status create_window(const WindowConfig& config) = 0;
  virtual bool window_exists(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status show_window(std::string_view label) = 0;
  virtual Status hide_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  // Asks to close (the close hook may prevent it).
  virtual Status close_window(std::string_view label) = 0;
  // Closes without asking.
  virtual Status destroy_window(std::string_view label) = 0;
  virtual Status minimize_window(std::string_view label) = 0;
  virtual Status unminimize_window(std::string_view label) = 0;
  virtual Status toggle_maximize(std::string_view label) = 0;
  virtual Status start_dragging(std::string_view label) = 0;
  virtual Status set_decorations(std::string_view label, bool decorations) = 0;
  virtual Status set_skip_taskbar(std::string_view label, bool skip) = 0;
  virtual Status set_always_on_top(std::string_view label, bool on_top) = 0;
  virtual Status set_theme(std::string_view label, Theme theme) = 0;
  virtual Status reload(std::string_view label) = 0;
  // Asks the window's page whether it may go before the window closes or the
  // program quits with it; `done` gets the answer once, maybe later (the page
  // may ask the user about an unsaved edit first). A page that does not
  // answer in time has the user asked `hung` instead. A window without a
  // page may always go.
  virtual void ask_page_before_close(std::string_view label, const HungPageQuestion& hung,
                                     std::function<void(bool may_close)> done) {
    (void)label;
    (void)hung;
    done(true);
  }
  // Whether the window's page is being asked before a close and its answer
  // (or the user's, to the native question) is not in yet.
  virtual bool page_close_asked(std::string_view label) const {
    (void)label;
    return false;
  }
  // Whether windows hold a page of their own that reload() loads again (a
  // web view); the headless host's windows are labels without one.
  virtual bool windows_hold_pages() const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  virtual bool is_minimized(std::string_view label) const = 0;
  virtual bool is_maximized(std::string_view label) const = 0;
  virtual std::optional<WindowGeometry> geometry(std::string_view label) const = 0;
  // The window's own surface on the display; fails without one (no window
  // system, or a display that is not X11).
  virtual Result<NativeWindowHandle> native_window(std::string_view label) const = 0;

  // Sends an event to every page.
  virtual void emit(std::string_view event, const Json& payload) = 0;

  // Tray (a missing tray host is a warning for the caller, not a failure here).
  virtual Status create_tray(const TrayConfig& config) = 0;
  virtual bool has_tray() const = 0;
  virtual void remove_tray() = 0;

  // Native pickers: the callback runs on the main thread; none = cancelled.
  virtual void pick_folder(std::string title, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void pick_files(std::string title, std::vector<FileFilter> filters, bool multiple,
                          std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  virtual Status set_clipboard_text(const std::string& text) = 0;
  virtual std::optional<std::string> clipboard_text() const = 0;

  // Opens an address or a file with the system's default handler.
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_path(const std::string& path) = 0;

  // Ends the event loop (the exit hook may prevent an exit without a code).
  virtual void request_exit(std::optional<int> code) = 0;
  // Waits until the answers given so far have gone out; before the process
  // is replaced (a restart), which would drop what is still queued.
  virtual void flush_output() {}
  // Runs the event loop until exit; answers the exit code.
  virtual int run() = 0;
};

}  // namespace mirevak::platform
