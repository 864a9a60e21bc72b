/*
 * Acts as a host without a display: windows are records in a map, while requests and events travel
 * over a wire session. run() starts the session and executes queued tasks on its own thread until
 * an exit is accepted; other threads hand work over through post_to_main. The session's hooks and
 * the loss of the last window all end in request_exit, which asks the application first. The hooks
 * have to be set before run(), which copies the request hook when it starts.
 */
#include "platform/headless/headless_host.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/page_messages.h"

namespace mirevak::platform {

namespace {

// The write end of the running host's wake pipe, for the signal handler.
std::atomic<int> signal_wake_fd{-1};

// Limited to what a signal handler may do: an atomic load and a write() of one byte. errno is put
// back because the interrupted code may be about to read its own.
void on_exit_signal(int) {
  const int saved = errno;
  const int fd = signal_wake_fd.load();
  const char byte = 's';
  // The descriptor is -1 before run() sets it and after run() ends; a signal is then dropped here.
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // Nothing to be done inside a signal handler.
  }
  errno = saved;
}

}  // namespace

// The constructing thread counts as the main thread until run() records the one it is called on.
HeadlessHost::HeadlessHost(int input_fd, int output_fd, std::size_t max_request_bytes,
                           std::chrono::milliseconds end_of_input_grace)
    : wire_(input_fd, output_fd, max_request_bytes, end_of_input_grace), main_thread_(std::this_thread::get_id()) {}

// Answers still to come reach the main-thread queue: the session lets go of
// them before the queue is gone.
HeadlessHost::~HeadlessHost() { wire_.close(); }

void HeadlessHost::set_hooks(HostHooks hooks) { hooks_ = std::move(hooks); }

void HeadlessHost::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(fn));
  }
  // Notified after the lock is released, so the woken thread does not have to wait for it.
  queue_cv_.notify_one();
}

bool HeadlessHost::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

void HeadlessHost::emit(std::string_view event, const Json& payload) {
  wire_.write_line(event_message(event, payload));
}

// ---- lifecycle --------------------------------------------------------------

void HeadlessHost::request_exit(std::optional<int> code) {
  // From another thread the request is only queued: this returns before the hook has been asked or
  // the exit decided.
  if (!on_main_thread()) {
    post_to_main([this, code] { request_exit(code); });
    return;
  }
  // The first accepted request settles the exit code. If 0 was accepted, a later request with 1
  // changes nothing.
  if (exiting_) return;
  // The hook refuses the exit by returning true. Nothing has changed then, and the next request
  // asks it again.
  if (hooks_.exit_requested && hooks_.exit_requested(code)) return;
  // Setting the flag is enough on the main thread, as run() tests it after each task.
  exiting_ = true;
  exit_code_ = code.value_or(0);
}

// Runs tasks one at a time until an exit is accepted, then winds down: the exiting hook, the
// output, the reader and last the previous signal handlers. Tasks still queued at that point are
// not run by this loop.
int HeadlessHost::run() {
  main_thread_.store(std::this_thread::get_id());
  // A session that ends, or a terminal that stops the program, asks for the
  // normal exit, as on the desktop.
  constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction previous[std::size(kExitSignals)] = {};
  // Stored before the handlers are installed, so that even the first signal finds the pipe.
  signal_wake_fd.store(wire_.signal_fd());
  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls that can be restarted carry on; the byte in the pipe, not a failed
  // call, brings the news of the signal.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) ::sigaction(kExitSignals[i], &action, &previous[i]);
  WireSession::Hooks wire_hooks;
  wire_hooks.post_to_main = [this](std::function<void()> fn) { post_to_main(std::move(fn)); };
  if (hooks_.request) wire_hooks.request = hooks_.request;
  wire_hooks.drained = [this] {
    if (!exiting_) request_exit(0);
  };
  wire_hooks.exit_asked = [this] { request_exit(0); };
  // Hung requests after the end of input: each is answered with an error,
  // and the exit status says that not every request was carried out.
  wire_hooks.gave_up = [this](std::size_t) { request_exit(1); };
  wire_.start(std::move(wire_hooks));
  while (!exiting_) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      // Waiting for a task alone is enough, because exiting_ is set on this thread and so cannot
      // change during the wait. The predicate also covers spurious wake-ups and tasks queued
      // before the wait began.
      queue_cv_.wait(lock, [this] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so a task may call post_to_main itself without a deadlock.
    task();
  }
  if (hooks_.exiting) hooks_.exiting();
  // The answers given so far go out before the exit's own work.
  wire_.flush_output();
  // Input that never ends does not hold the reader: the session stops it.
  wire_.stop_reading();
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) ::sigaction(kExitSignals[i], &previous[i], nullptr);
  // Cleared once the previous handlers are back; a signal that arrives before that still reaches
  // the pipe.
  signal_wake_fd.store(-1);
  return exit_code_.value_or(0);
}

// ---- windows ----------------------------------------------------------------

HeadlessHost::Window* HeadlessHost::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}
const HeadlessHost::Window* HeadlessHost::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}
Status HeadlessHost::missing_window(std::string_view label) const {
  return fail(AppError::message("window not found: " + std::string(label)));
}
// The lookup shared by the state changes below: MV_TRY passes its error on to their caller when
// the label is unknown.
Result<HeadlessHost::Window*> HeadlessHost::existing_window(std::string_view label) {
  if (Window* w = find(label)) return w;
  return fail(std::move(missing_window(label).error()));
}

// A duplicate label is refused and the existing window stays as it is. Visible and maximized get
// fields of their own, which later calls change, while the copy in the configuration keeps its
// first value.
Status HeadlessHost::create_window(const WindowConfig& config) {
  if (find(config.label)) return fail(AppError::message("a window with label `" + config.label + "` already exists"));
  Window w;
  w.config = config;
  w.visible = config.visible;
  w.maximized = config.maximized;
  windows_.emplace(config.label, std::move(w));
  return {};
}

bool HeadlessHost::window_exists(std::string_view label) const { return find(label) != nullptr; }

std::vector<std::string> HeadlessHost::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

// Window state changes only record what a real window would now show.
Status HeadlessHost::show_window(std::string_view label) {
  MV_TRY(existing_window(label))->visible = true;
  return {};
}
Status HeadlessHost::hide_window(std::string_view label) {
  MV_TRY(existing_window(label))->visible = false;
  return {};
}
// Focus, dragging and always-on-top leave no record here. The lookup remains so that an unknown
// label fails as it does elsewhere.
Status HeadlessHost::focus_window(std::string_view label) {
  MV_TRY(existing_window(label));
  return {};
}
Status HeadlessHost::minimize_window(std::string_view label) {
  MV_TRY(existing_window(label))->minimized = true;
  return {};
}
Status HeadlessHost::unminimize_window(std::string_view label) {
  MV_TRY(existing_window(label))->minimized = false;
  return {};
}
Status HeadlessHost::toggle_maximize(std::string_view label) {
  Window* w = MV_TRY(existing_window(label));
  w->maximized = !w->maximized;
  return {};
}
Status HeadlessHost::start_dragging(std::string_view label) {
  MV_TRY(existing_window(label));
  return {};
}
Status HeadlessHost::set_decorations(std::string_view label, bool decorations) {
  MV_TRY(existing_window(label))->config.decorations = decorations;
  return {};
}
Status HeadlessHost::set_skip_taskbar(std::string_view label, bool skip) {
  MV_TRY(existing_window(label))->skip_taskbar = skip;
  return {};
}
Status HeadlessHost::set_always_on_top(std::string_view label, bool) {
  MV_TRY(existing_window(label));
  return {};
}
Status HeadlessHost::set_theme(std::string_view label, Theme theme) {
  MV_TRY(existing_window(label))->theme = theme;
  return {};
}
Status HeadlessHost::reload(std::string_view label) {
  ++MV_TRY(existing_window(label))->reloads;
  // There is no page to wait for, so the load is reported as finished before this call returns.
  if (hooks_.page_loaded) hooks_.page_loaded(label);
  return {};
}

Status HeadlessHost::close_window(std::string_view label) {
  if (!find(label)) return missing_window(label);
  // The hook keeps the window by returning true, and the call still counts as a success. Without a
  // hook the window is destroyed straight away.
  if (hooks_.close_requested && hooks_.close_requested(label)) return {};
  return destroy_window(label);
}

// Unlike close_window, this does not ask the close hook. The record is erased before the exit
// request, so the exit hook already sees no windows; if it refuses, the host runs on without any.
Status HeadlessHost::destroy_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return missing_window(label);
  windows_.erase(it);
  // The last window gone is an implicit exit request.
  if (windows_.empty()) request_exit(std::nullopt);
  return {};
}

bool HeadlessHost::is_visible(std::string_view label) const {
  const Window* w = find(label);
  return w && w->visible;
}
bool HeadlessHost::is_minimized(std::string_view label) const {
  const Window* w = find(label);
  return w && w->minimized;
}
bool HeadlessHost::is_maximized(std::string_view label) const {
  const Window* w = find(label);
  return w && w->maximized;
}
// Coordinates that were not configured come out as 0. Width and height are the configured ones
// even while the window is maximized.
std::optional<WindowGeometry> HeadlessHost::geometry(std::string_view label) const {
  const Window* w = find(label);
  if (!w) return std::nullopt;
  return WindowGeometry{
      w->config.x.value_or(0), w->config.y.value_or(0), w->config.width, w->config.height, w->maximized,
      w->config.fullscreen};
}

// Fails in both cases; the check first tells an unknown label from a window that merely has no
// native handle.
Result<NativeWindowHandle> HeadlessHost::native_window(std::string_view label) const {
  if (!find(label)) return fail(std::move(missing_window(label).error()));
  return fail(AppError::message("the headless host draws no window on a display"));
}

// ---- tray, pickers, clipboard, opener ---------------------------------------

Status HeadlessHost::create_tray(const TrayConfig& config) {
  // A second call replaces the earlier configuration.
  tray_ = config;
  return {};
}
bool HeadlessHost::has_tray() const { return tray_.has_value(); }
void HeadlessHost::remove_tray() { tray_.reset(); }

// Answers like a cancelled dialog. The answer goes through the queue, so for a caller on the main
// thread done runs after this call has returned, not inside it.
void HeadlessHost::pick_folder(std::string, std::function<void(std::optional<std::string>)> done) {
  post_to_main([done = std::move(done)] { done(std::nullopt); });
}
void HeadlessHost::pick_files(std::string, std::vector<FileFilter>, bool,
                              std::function<void(std::optional<std::vector<std::string>>)> done) {
  post_to_main([done = std::move(done)] { done(std::nullopt); });
}

Status HeadlessHost::set_clipboard_text(const std::string& text) {
  // Kept in the host alone: clipboard_text gives back what was last set here.
  clipboard_ = text;
  return {};
}
std::optional<std::string> HeadlessHost::clipboard_text() const { return clipboard_; }

// Nothing is opened without a desktop; the request itself succeeds.
Status HeadlessHost::open_url(const std::string&) { return {}; }
Status HeadlessHost::open_path(const std::string&) { return {}; }

}  // namespace mirevak::platform
