/*
 * Lets a test run a real headless host beside the code under test while deciding what the
 * user-facing calls answer. HostLoop owns a pipe, the host that reads from it and the thread
 * inside run(); ScriptedHost wraps a host by reference and is passed to the code in its place.
 * Calls worth checking go through record(), which appends to a list under the mutex, and the
 * getters hand out copies. The answers, failure texts and flags are plain members, so a test sets
 * them before it starts the calls that depend on them.
 */
#pragma once
// Host doubles for the page's desktop commands. HostLoop runs a headless
// host's main loop on a thread of its own; ScriptedHost sits in front of a
// headless host and records the pickers, opener, clipboard and theme calls,
// answers the pickers as scripted and can make those calls fail.

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/headless_host.h"

namespace mirevak::app::testing {

// A window with the given label and visibility, other settings as configured
// by default.
inline platform::WindowConfig window(std::string label, bool visible = true) {
  platform::WindowConfig config;
  config.label = std::move(label);
  config.visible = visible;
  return config;
}

// A headless host whose main loop runs until the loop object goes away.
class HostLoop {
 public:
  // If pipe() fails, both ends stay -1 and the host is given -1 as its input. The thread starts
  // last because its lambda uses host_, which has to exist by then.
  HostLoop() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
    // The host gets the read end only. The write end stays here, since closing it is how the
    // destructor stops the loop.
    host_ = std::make_unique<platform::HeadlessHost>(read_, -1);
    thread_ = std::thread([this] { host_->run(); });
  }
  // The order matters. Joining before the close would wait forever, because this object itself
  // holds the write end open; the host and the read end are in use until run() returns, so they go
  // after the join.
  ~HostLoop() {
    ::close(write_);  // end of input ends the loop
    thread_.join();
    host_.reset();
    ::close(read_);
  }
  // A second owner would close the same descriptors and join the same thread again.
  HostLoop(const HostLoop&) = delete;
  HostLoop& operator=(const HostLoop&) = delete;

  platform::HeadlessHost& host() { return *host_; }

 private:
  int read_ = -1, write_ = -1;
  std::unique_ptr<platform::HeadlessHost> host_;
  std::thread thread_;
};

// The pickers and the opener calls are answered here and do not reach the inner host's own
// versions, so no dialog or program starts. A theme call is recorded and then passed on, unless a
// failure is scripted.
class ScriptedHost final : public platform::Host {
 public:
  // One pick_files() call as its caller made it, without the callback.
  struct FilePick {
    std::string title;
    std::vector<platform::FileFilter> filters;
    bool multiple = false;
  };

  // Keeps a reference and owns nothing, so the inner host must outlive this object.
  explicit ScriptedHost(platform::Host& inner) : inner_(inner) {}

  // What the next pickers answer (none = cancelled).
  void answer_folder(std::optional<std::string> folder) { folder_answer_ = std::move(folder); }
  // An empty list is not the same as none: the picker then answers with zero files instead of a
  // cancel.
  void answer_files(std::optional<std::vector<std::string>> files) { files_answer_ = std::move(files); }
  // The opener, clipboard and theme calls fail with this text.
  void fail_with(std::string text) { failure_ = std::move(text); }
  // Creating the tray fails with this text, as on a desktop without a tray host.
  void refuse_tray(std::string text) { tray_refusal_ = std::move(text); }
  // Its windows hold pages, as a desktop host's do.
  void hold_pages() { holds_pages_ = true; }
  // The page of window `label` is asked before a close, its answer not in.
  void ask_close_of(std::optional<std::string> label) { close_asked_ = std::move(label); }

  // The copy lets a test go on reading while the loop's thread adds more calls.
  std::vector<std::string> folder_titles() const { return locked(folder_titles_); }
  std::vector<FilePick> file_picks() const { return locked(file_picks_); }
  std::vector<std::string> opened_urls() const { return locked(opened_urls_); }
  std::vector<std::string> opened_paths() const { return locked(opened_paths_); }
  std::vector<std::pair<std::string, platform::Theme>> themes() const { return locked(themes_); }
  // Whether every recorded call came on the main thread.
  bool all_on_main() const { return all_on_main_; }

  // The answer is copied into the posted closure, so a later answer_folder() does not change a
  // picker already waiting. It is not used up either: further pickers get it until it is replaced.
  // `done` goes through the inner host's post_to_main(), as a real dialog would answer later.
  void pick_folder(std::string title, std::function<void(std::optional<std::string>)> done) override {
    // Recorded before the post, so a test that has seen `done` run also finds the title.
    record(folder_titles_, title);
    inner_.post_to_main([done = std::move(done), answer = folder_answer_] { done(answer); });
  }
  // Answers as pick_folder() does. `multiple` is only recorded: the scripted list is handed over
  // as it stands, even when it holds several files for a single pick.
  void pick_files(std::string title, std::vector<platform::FileFilter> filters, bool multiple,
                  std::function<void(std::optional<std::vector<std::string>>)> done) override {
    record(file_picks_, FilePick{title, filters, multiple});
    inner_.post_to_main([done = std::move(done), answer = files_answer_] { done(answer); });
  }
  // The address is kept even when the call is scripted to fail, so a test can check both what was
  // asked for and how the failure was handled.
  Status open_url(const std::string& url) override {
    record(opened_urls_, url);
    return outcome();
  }
  Status open_path(const std::string& path) override {
    record(opened_paths_, path);
    return outcome();
  }
  // Not recorded: the text goes to the inner host, which clipboard_text() asks as well. With a
  // failure scripted the inner clipboard is not touched.
  Status set_clipboard_text(const std::string& text) override {
    if (failure_) return outcome();
    return inner_.set_clipboard_text(text);
  }
  // The label is copied into a string, since the caller's text may be gone when themes() is read.
  // A scripted failure still leaves an entry, but the inner host's theme does not change.
  Status set_theme(std::string_view label, platform::Theme theme) override {
    record(themes_, std::pair<std::string, platform::Theme>(label, theme));
    if (failure_) return outcome();
    return inner_.set_theme(label, theme);
  }

  // ---- everything else is the inner host's ----
  std::string_view kind() const override { return inner_.kind(); }
  void set_hooks(platform::HostHooks hooks) override { inner_.set_hooks(std::move(hooks)); }
  void post_to_main(std::function<void()> fn) override { inner_.post_to_main(std::move(fn)); }
  bool on_main_thread() const override { return inner_.on_main_thread(); }
  Status create_window(const platform::WindowConfig& c) override { return inner_.create_window(c); }
  bool window_exists(std::string_view l) const override { return inner_.window_exists(l); }
  std::vector<std::string> window_labels() const override { return inner_.window_labels(); }
  Status show_window(std::string_view l) override { return inner_.show_window(l); }
  Status hide_window(std::string_view l) override { return inner_.hide_window(l); }
  Status focus_window(std::string_view l) override { return inner_.focus_window(l); }
  Status close_window(std::string_view l) override { return inner_.close_window(l); }
  Status destroy_window(std::string_view l) override { return inner_.destroy_window(l); }
  Status minimize_window(std::string_view l) override { return inner_.minimize_window(l); }
  Status unminimize_window(std::string_view l) override { return inner_.unminimize_window(l); }
  Status toggle_maximize(std::string_view l) override { return inner_.toggle_maximize(l); }
  Status start_dragging(std::string_view l) override { return inner_.start_dragging(l); }
  Status set_decorations(std::string_view l, bool d) override { return inner_.set_decorations(l, d); }
  Status set_skip_taskbar(std::string_view l, bool s) override { return inner_.set_skip_taskbar(l, s); }
  Status set_always_on_top(std::string_view l, bool t) override { return inner_.set_always_on_top(l, t); }
  Status reload(std::string_view l) override { return inner_.reload(l); }
  void ask_page_before_close(std::string_view l, const platform::HungPageQuestion& q,
                             std::function<void(bool)> done) override {
    inner_.ask_page_before_close(l, q, std::move(done));
  }
  // An empty optional equals no label, so without ask_close_of() the inner host decides. With
  // "main" scripted, "main" gives true and another label gets the inner host's answer.
  bool page_close_asked(std::string_view l) const override { return close_asked_ == l || inner_.page_close_asked(l); }
  // The flag can only turn the answer to true; it cannot hide that the inner host holds pages.
  bool windows_hold_pages() const override { return holds_pages_ || inner_.windows_hold_pages(); }
  bool is_visible(std::string_view l) const override { return inner_.is_visible(l); }
  bool is_minimized(std::string_view l) const override { return inner_.is_minimized(l); }
  bool is_maximized(std::string_view l) const override { return inner_.is_maximized(l); }
  std::optional<platform::WindowGeometry> geometry(std::string_view l) const override { return inner_.geometry(l); }
  Result<platform::NativeWindowHandle> native_window(std::string_view l) const override {
    return inner_.native_window(l);
  }
  void emit(std::string_view e, const Json& p) override { inner_.emit(e, p); }
  // A refusal returns before the inner host is asked, so has_tray() goes on reporting what that
  // host had.
  Status create_tray(const platform::TrayConfig& c) override {
    if (tray_refusal_) return fail(AppError::message(*tray_refusal_));
    return inner_.create_tray(c);
  }
  bool has_tray() const override { return inner_.has_tray(); }
  void remove_tray() override { inner_.remove_tray(); }
  std::optional<std::string> clipboard_text() const override { return inner_.clipboard_text(); }
  void request_exit(std::optional<int> code) override { inner_.request_exit(code); }
  int run() override { return inner_.run(); }

 private:
  // T is deduced from the list and from the value, so both must name exactly the same type. That
  // is why set_theme() spells out the pair it passes.
  template <class T>
  void record(std::vector<T>& list, T value) {
    std::lock_guard lock(mutex_);
    // Once false it stays false: calls on the main thread, off it and on it again leave false.
    all_on_main_ = all_on_main_ && inner_.on_main_thread();
    list.push_back(std::move(value));
  }
  // The returned copy is made while the lock is still held.
  template <class T>
  std::vector<T> locked(const std::vector<T>& list) const {
    std::lock_guard lock(mutex_);
    return list;
  }
  // A default Status means success. The scripted text is reported again for each failing call, as
  // nothing here clears it.
  Status outcome() const {
    if (failure_) return fail(AppError::message(*failure_));
    return {};
  }

  platform::Host& inner_;
  mutable std::mutex mutex_;
  std::optional<std::string> folder_answer_;
  std::optional<std::vector<std::string>> files_answer_;
  std::optional<std::string> failure_;
  std::optional<std::string> tray_refusal_;
  std::vector<std::string> folder_titles_;
  std::vector<FilePick> file_picks_;
  std::vector<std::string> opened_urls_;
  std::vector<std::string> opened_paths_;
  std::vector<std::pair<std::string, platform::Theme>> themes_;
  // Also true when nothing was recorded, so a test that relies on it should check a list as well.
  bool all_on_main_ = true;
  bool holds_pages_ = false;
  std::optional<std::string> close_asked_;
};

}  // namespace mirevak::app::testing
