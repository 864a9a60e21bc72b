#pragma once
// The desktop host: GTK 3 windows, each holding a WebKitGTK view that shows
// the page from "mirevak://app/", local files through "asset://localhost/",
// commands through the page bridge, a tray icon through Ayatana AppIndicator,
// and the desktop's own pickers, clipboard and opener.
//
// Create it, and call every method, on the thread that will call run().

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/page_source.h"

namespace mirevak::platform {

struct GtkHostCore;

struct GtkHostOptions {
  // The application's icon as PNG bytes: every window's icon and, unless
  // tray_icon names another, the tray's.
  std::string icon_png;
  // The tray icon: an icon-theme name or an absolute path to an image.
  std::string tray_icon = "application-x-executable";
  // Automation: besides the windows, the headless wire on standard input and
  // output, each request handled as if the named window's page had made it,
  // every event written out too, and the end of input an ordinary exit. The
  // wire also takes scripts to run in a window's page (page_script.h).
  bool automation = false;
};

class GtkHost final : public Host {
 public:
  // Initialises GTK and opens the display; fails when there is none.
  static Result<std::unique_ptr<GtkHost>> create(PageSource pages, AssetScope asset_scope, GtkHostOptions options = {});
  ~GtkHost() override;

  std::string_view kind() const override { return "gtk"; }
  bool windows_hold_pages() const override { return true; }
  void set_hooks(HostHooks hooks) override;
  void post_to_main(std::function<void()> fn) override;
  bool on_main_thread() const override;

  Status create_window(const WindowConfig& config) override;
  bool window_exists(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status close_window(std::string_view label) override;
  Status destroy_window(std::string_view label) override;
  Status minimize_window(std::string_view label) override;
  Status unminimize_window(std::string_view label) override;
  Status toggle_maximize(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  Status set_decorations(std::string_view label, bool decorations) override;
  Status set_skip_taskbar(std::string_view label, bool skip) override;
  Status set_always_on_top(std::string_view label, bool on_top) override;
  // GTK has no per-window colour scheme: this sets the application's dark
  // preference (which the pages' prefers-color-scheme follows) for all windows.
  Status set_theme(std::string_view label, Theme theme) override;
  Status reload(std::string_view label) override;
  void ask_page_before_close(std::string_view label, const HungPageQuestion& hung,
                             std::function<void(bool may_close)> done) override;
  bool page_close_asked(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  bool is_minimized(std::string_view label) const override;
  bool is_maximized(std::string_view label) const override;
  std::optional<WindowGeometry> geometry(std::string_view label) const override;
  Result<NativeWindowHandle> native_window(std::string_view label) const override;

  void emit(std::string_view event, const Json& payload) override;

  Status create_tray(const TrayConfig& config) override;
  bool has_tray() const override;
  void remove_tray() override;

  void pick_folder(std::string title, std::function<void(std::optional<std::string>)> done) override;
  void pick_files(std::string title, std::vector<FileFilter> filters, bool multiple,
                  std::function<void(std::optional<std::vector<std::string>>)> done) override;

  Status set_clipboard_text(const std::string& text) override;
  std::optional<std::string> clipboard_text() const override;
  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;

  void request_exit(std::optional<int> code) override;
  int run() override;

 private:
  explicit GtkHost(std::shared_ptr<GtkHostCore> core);
  void start_automation();
  std::shared_ptr<GtkHostCore> core_;
};

// The desktop host module's entry point, mirevak_gtk_host_entry, answers
// GtkHost::create as a Host: the program loads the module only for runs with
// windows, and sees the host through its interface alone.
using CreateGtkHost = Result<std::unique_ptr<Host>> (*)(PageSource, AssetScope, GtkHostOptions);
inline constexpr const char* kGtkHostEntry = "mirevak_gtk_host_entry";

}  // namespace mirevak::platform
