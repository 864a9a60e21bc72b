#include "platform/headless/headless_host.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/page_json.h"
#include "base/thread_start.h"
#include "platform/page_messages.h"

namespace mirevak::platform {

namespace {

// The write end of the running host's wake pipe, for the signal handler.
std::atomic<int> signal_wake_fd{-1};

void on_exit_signal(int) {
  const int saved = errno;
  const int fd = signal_wake_fd.load();
  const char byte = 's';
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // Nothing to be done inside a signal handler.
  }
  errno = saved;
}

// Answers above this size leave their memory to the allocator, which keeps
// it; it is handed back to the system after them.
constexpr std::size_t kTrimAfterAnswerBytes = std::size_t{4} << 20;

}  // namespace

HeadlessHost::HeadlessHost(int input_fd, int output_fd, std::size_t max_request_bytes)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      max_request_bytes_(max_request_bytes),
      main_thread_(std::this_thread::get_id()),
      unanswered_(std::make_shared<std::atomic<int>>(0)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HeadlessHost::~HeadlessHost() {
  stop_reader();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void HeadlessHost::stop_reader() {
  if (!reader_.joinable()) return;
  const char byte = 'q';
  if (::write(wake_[1], &byte, 1) < 0) {
    // The pipe is non-blocking and never full of 'q': nothing to add.
  }
  reader_.join();
}

void HeadlessHost::set_hooks(HostHooks hooks) { hooks_ = std::move(hooks); }

void HeadlessHost::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(fn));
  }
  queue_cv_.notify_one();
}

bool HeadlessHost::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// ---- input and output -------------------------------------------------------

// Waits for input (when `watch_input`) or the wake pipe, at most `limit`
// (none: no limit). A 'q' on the pipe stops the reader; an 's' (an exit
// signal) asks for the normal exit and waiting goes on.
HeadlessHost::Wake HeadlessHost::wait_for(bool watch_input, std::optional<std::chrono::milliseconds> limit) {
  if (watch_input && input_fd_ < 0) return Wake::Input;  // read() reports it
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
  for (;;) {
    int timeout_ms = -1;
    if (limit) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Wake::TimeLimit;
      timeout_ms = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {input_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, watch_input ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return watch_input ? Wake::Input : Wake::Stop;  // let read() report the trouble
    if (fds[0].revents & POLLIN) {
      char bytes[16];
      const ssize_t n = ::read(wake_[0], bytes, sizeof bytes);
      bool stop = false;
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 'q') stop = true;
        if (bytes[i] == 's') request_exit(0);
      }
      if (stop) return Wake::Stop;
    }
    if (watch_input && fds[1].revents) return Wake::Input;
  }
}

void HeadlessHost::read_input() {
  // Each byte read is looked at once, so reading stays linear however long
  // a line grows. A line beyond the limit is not kept: its first bytes
  // (for the id) are, the rest is dropped up to its end, and it is refused.
  std::string line;
  bool oversized = false;
  std::vector<char> chunk(1 << 16);
  auto deliver = [this](std::string text) {
    post_to_main([this, text = std::move(text)] { handle_line(text); });
  };
  auto refuse_oversized = [this, &line] {
    Json id = json::leading_scalar_member(line, "id");
    line = {};
    write_line(refusal_message({std::move(id), kRequestTooLargeText}));
  };
  for (;;) {
    if (wait_for(true, std::nullopt) == Wake::Stop) return;  // the host is going away
    const ssize_t n = ::read(input_fd_, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(n));
    while (!data.empty()) {
      const std::size_t nl = data.find('\n');
      const std::string_view piece = data.substr(0, nl);
      if (!oversized) {
        if (line.size() + piece.size() <= max_request_bytes_) {
          line.append(piece);
        } else {
          line.append(piece.substr(0, kOversizedPrefixBytes > line.size() ? kOversizedPrefixBytes - line.size() : 0));
          line.resize(std::min(line.size(), kOversizedPrefixBytes));
          line.shrink_to_fit();
          oversized = true;
        }
      }
      if (nl == std::string_view::npos) break;
      data.remove_prefix(nl + 1);
      if (oversized) {
        refuse_oversized();
        oversized = false;
      } else {
        deliver(std::exchange(line, {}));
      }
    }
  }
  if (oversized)
    refuse_oversized();
  else if (!line.empty())
    deliver(std::move(line));
  post_to_main([this] {
    input_ended_ = true;
    finish_if_drained();
  });
  // What is still running gets a while to answer; a request that never ends
  // (an agent child that hangs) does not keep the process alive for good.
  if (wait_for(false, kEndOfInputGrace) == Wake::TimeLimit) post_to_main([this] { request_exit(0); });
}

void HeadlessHost::write_line(const std::string& line) {
  std::lock_guard lock(output_mutex_);
  std::string out = line + "\n";
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(output_fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away; nothing more can be said
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void HeadlessHost::handle_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  auto read = read_wire_request(line);
  if (!read) return write_line(refusal_message(read.error()));
  Json id = std::move(read->id);
  Request request = std::move(read->request);
  if (!hooks_.request) return write_line(refusal_message({id, "no handler"}));

  unanswered_->fetch_add(1);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Reply reply = [this, id, answered, counter = unanswered_](Result<Json> result) {
    if (answered->exchange(true)) return;  // a second answer is a bug; never write it
    std::string line = answer_message(id, std::move(result));
    const bool large = line.size() > kTrimAfterAnswerBytes;
    write_line(line);
    line = {};
    if (large) ::malloc_trim(0);
    if (counter->fetch_sub(1) == 1) post_to_main([this] { finish_if_drained(); });
  };
  hooks_.request(std::move(request), std::move(reply));
}

void HeadlessHost::finish_if_drained() {
  if (input_ended_ && unanswered_->load() == 0 && !exiting_) request_exit(0);
}

void HeadlessHost::emit(std::string_view event, const Json& payload) {
  write_line(event_message(event, payload));
}

// ---- lifecycle --------------------------------------------------------------

void HeadlessHost::request_exit(std::optional<int> code) {
  if (!on_main_thread()) {
    post_to_main([this, code] { request_exit(code); });
    return;
  }
  if (exiting_) return;
  if (hooks_.exit_requested && hooks_.exit_requested(code)) return;
  exiting_ = true;
  exit_code_ = code.value_or(0);
}

int HeadlessHost::run() {
  main_thread_ = std::this_thread::get_id();
  // A session that ends, or a terminal that stops the program, asks for the
  // normal exit, as on the desktop.
  constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction previous[std::size(kExitSignals)] = {};
  signal_wake_fd.store(wake_[1]);
  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) ::sigaction(kExitSignals[i], &action, &previous[i]);
  reader_ = std::thread([this] {
    base::run_thread_start_steps();
    read_input();
  });
  while (!exiting_) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [this] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  if (hooks_.exiting) hooks_.exiting();
  // Input that never ends does not hold the reader: the wake pipe stops it.
  stop_reader();
  for (std::size_t i = 0; i < std::size(kExitSignals); ++i) ::sigaction(kExitSignals[i], &previous[i], nullptr);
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
Result<HeadlessHost::Window*> HeadlessHost::existing_window(std::string_view label) {
  if (Window* w = find(label)) return w;
  return fail(std::move(missing_window(label).error()));
}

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
  if (hooks_.page_loaded) hooks_.page_loaded(label);
  return {};
}

Status HeadlessHost::close_window(std::string_view label) {
  if (!find(label)) return missing_window(label);
  if (hooks_.close_requested && hooks_.close_requested(label)) return {};
  return destroy_window(label);
}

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
std::optional<WindowGeometry> HeadlessHost::geometry(std::string_view label) const {
  const Window* w = find(label);
  if (!w) return std::nullopt;
  return WindowGeometry{w->config.x.value_or(0), w->config.y.value_or(0), w->config.width, w->config.height,
                        w->maximized, w->config.fullscreen};
}

Result<NativeWindowHandle> HeadlessHost::native_window(std::string_view label) const {
  if (!find(label)) return fail(std::move(missing_window(label).error()));
  return fail(AppError::message("the headless host draws no window on a display"));
}

// ---- tray, pickers, clipboard, opener ---------------------------------------

Status HeadlessHost::create_tray(const TrayConfig& config) {
  tray_ = config;
  return {};
}
bool HeadlessHost::has_tray() const { return tray_.has_value(); }
void HeadlessHost::remove_tray() { tray_.reset(); }

void HeadlessHost::pick_folder(std::string, std::function<void(std::optional<std::string>)> done) {
  post_to_main([done = std::move(done)] { done(std::nullopt); });
}
void HeadlessHost::pick_files(std::string, std::vector<FileFilter>, bool,
                              std::function<void(std::optional<std::vector<std::string>>)> done) {
  post_to_main([done = std::move(done)] { done(std::nullopt); });
}

Status HeadlessHost::set_clipboard_text(const std::string& text) {
  clipboard_ = text;
  return {};
}
std::optional<std::string> HeadlessHost::clipboard_text() const { return clipboard_; }

// Nothing is opened without a desktop; the request itself succeeds.
Status HeadlessHost::open_url(const std::string&) { return {}; }
Status HeadlessHost::open_path(const std::string&) { return {}; }

}  // namespace mirevak::platform
