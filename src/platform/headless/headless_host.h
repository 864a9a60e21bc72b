#pragma once
// A host without a window system. It reads one JSON request per line on its
// input and writes one JSON line per answer and per event on its output:
//   request: {"id": <number|string>, "cmd": "<name>", "args": {...}, "window": "<label>"}
//   answer:  {"id": <same>, "ok": <value>} or {"id": <same>, "error": "<text>"}
//   event:   {"event": "<name>", "payload": <value>}
// Nothing else goes to the output. End of input runs the normal exit path:
// requests in flight are answered, the exit hooks run, and run() answers 0.
// Windows are kept as plain records so that window logic behaves as with GTK.
//
// Requests longer than kMaxRequestLineBytes are refused (see WireSession).
// SIGTERM, SIGINT and SIGHUP ask for the normal exit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host.h"
#include "platform/wire_session.h"

namespace mirevak::platform {

class HeadlessHost final : public Host {
 public:
  // `max_request_bytes` is kMaxRequestLineBytes but in tests.
  HeadlessHost(int input_fd = 0, int output_fd = 1, std::size_t max_request_bytes = kMaxRequestLineBytes,
               std::chrono::milliseconds end_of_input_grace = kEndOfInputGrace);
  ~HeadlessHost() override;

  std::string_view kind() const override { return "headless"; }
  bool windows_hold_pages() const override { return false; }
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
  Status set_theme(std::string_view label, Theme theme) override;
  Status reload(std::string_view label) override;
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
  void flush_output() override { wire_.flush_output(); }
  int run() override;

 private:
  struct Window {
    WindowConfig config;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool skip_taskbar = false;
    Theme theme = Theme::System;
    int reloads = 0;
  };

  Window* find(std::string_view label);
  const Window* find(std::string_view label) const;
  Status missing_window(std::string_view label) const;
  // The window with this label, or the "window not found" error.
  Result<Window*> existing_window(std::string_view label);

  HostHooks hooks_;
  WireSession wire_;
  // The thread that runs run(); other threads may ask while it is set.
  std::atomic<std::thread::id> main_thread_;

  mutable std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;

  std::map<std::string, Window, std::less<>> windows_;
  std::optional<TrayConfig> tray_;
  std::optional<std::string> clipboard_;

  // Main-thread state of the exit path.
  bool exiting_ = false;
  std::optional<int> exit_code_;
};

}  // namespace mirevak::platform
