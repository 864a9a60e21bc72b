#include "agent/codex_child.h"
#include "base/cause.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/agent_refusals.h"
#include "agent/blocking_jobs.h"
#include "base/async/notify.h"
#include "base/text.h"
#include "platform/adopted_processes.h"

namespace mirevak::agent {

using namespace asio::experimental::awaitable_operators;

namespace {
constexpr std::chrono::seconds kStderrJoinLimit{2};
// Of the child's standard error only the end is kept: the error lines that
// matter come last, and a chatty child cannot fill the memory.
constexpr std::size_t kStderrKeptBytes = std::size_t{1024} * 1024;

// Drops the front of `text` down to about `keep` bytes, starting at a line
// (or at least a code point) so the rest stays valid text.
void keep_tail(std::string& text, std::size_t keep) {
  std::size_t from = text.size() - keep;
  if (auto lf = text.find('\n', from); lf != std::string::npos) {
    from = lf + 1;
  } else {
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  }
  text.erase(0, from);
}
}  // namespace

// Reads the child's standard error to its end as one text (its last
// kStderrKeptBytes or so). A descendant may keep the pipe open after the
// child ended, so the reader can be aborted.
class StderrReader : public std::enable_shared_from_this<StderrReader> {
 public:
  StderrReader(const asio::any_io_executor& executor, int fd) : stream_(executor) { stream_.assign(fd); }

  void start() {
    auto self = shared_from_this();
    asio::co_spawn(stream_.get_executor(), read_all(self),
                   asio::bind_cancellation_slot(cancel_.slot(), [self](const std::exception_ptr&) { self->finish(); }));
  }

  void abort() {
    cancel_.emit(asio::cancellation_type::all);
    std::error_code ignored;
    stream_.close(ignored);
  }

  // Waits for the end of the text, at most `limit`; false on time-out.
  asio::awaitable<bool> wait(std::chrono::steady_clock::duration limit) {
    if (done_) co_return true;
    asio::steady_timer timer(stream_.get_executor(), limit);
    auto outcome = co_await (finished_.notified() || timer.async_wait(asio::use_awaitable));
    co_return outcome.index() == 0;
  }

  asio::awaitable<void> wait_finished() {
    if (!done_) co_await finished_.notified();
  }

  // The text when it was read as valid UTF-8; empty otherwise.
  std::string text() const { return valid_ && base::is_valid_utf8(text_) ? text_ : std::string(); }

 private:
  static asio::awaitable<void> read_all(std::shared_ptr<StderrReader> self) {
    char chunk[8192];
    for (;;) {
      std::error_code ec;
      const std::size_t n =
          co_await self->stream_.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
      self->text_.append(chunk, n);
      if (self->text_.size() > 2 * kStderrKeptBytes) keep_tail(self->text_, kStderrKeptBytes);
      if (ec == asio::error::eof) co_return;
      if (ec) {
        self->valid_ = false;
        co_return;
      }
    }
  }

  void finish() {
    done_ = true;
    finished_.notify_one();
  }

  asio::posix::stream_descriptor stream_;
  asio::cancellation_signal cancel_;
  base::Notify finished_;
  std::string text_;
  bool valid_ = true;
  std::atomic<bool> done_{false};
};

CodexChildProcess::CodexChildProcess(const asio::any_io_executor& executor, const platform::SpawnedChild& spawned,
                                     CodexAppServerState::ChildRegistration registration)
    : pid_(spawned.pid),
      cgroup_(spawned.cgroup),
      channel_(std::make_unique<CodexChannel>(executor, spawned.stdin_fd, spawned.stdout_fd)),
      registration_(std::move(registration)) {
  if (spawned.stderr_fd >= 0) {
    stderr_ = std::make_shared<StderrReader>(executor, spawned.stderr_fd);
    stderr_->start();
  }
  if (pid_ <= 0) binding_issue_ = ChildCleanupIssue{"processTreeAssignment", std::string(kNoPidText)};
}

CodexChildProcess::~CodexChildProcess() {
  if (!reaped_ && pid_ > 0) {
    const auto descendants = stopped_ ? descendants_ : platform::descendant_pids(pid_);
    kill_all(descendants, nullptr);
    platform::kill_adopted_processes(pid_, descendants);
    if (cgroup_) cgroup_->end();
    platform::wait_child(pid_);
    platform::end_adopted_processes(pid_, descendants);
  }
  if (stderr_) stderr_->abort();
}

// The group and the descendants found while the child still held them
// (also those that moved out of its leaf), then the leaf: it holds whatever
// stayed in it, however far it went from the tree.
void CodexChildProcess::kill_all(const std::vector<pid_t>& escaped, std::vector<ChildCleanupIssue>* issues) {
  if (auto error = platform::kill_process_group(pid_); error && issues) {
    issues->push_back({"processTreeOwnership", base::with_cause(kEndGroupFailedText, *error)});
    if (auto fallback = platform::kill_process_tree(pid_)) {
      issues->push_back({"processTreeFallback", base::with_cause(kEndTreeFailedText, *fallback)});
    }
  }
  for (pid_t pid : escaped) ::kill(pid, SIGKILL);
  ::kill(pid_, SIGKILL);
  if (cgroup_) cgroup_->kill();
}

void CodexChildProcess::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Descendants that left the group are found while the child still holds
  // them: a child that sees the end of its input may exit at once, and its
  // descendants then belong to another parent.
  if (pid_ > 0) descendants_ = platform::descendant_pids(pid_);
  channel_->close_stdin();
  if (pid_ > 0) kill_all(descendants_, &stop_issues_);
}

void CodexChildProcess::end_tree(Shutdown& result) {
  // The agent's adopted processes are killed before the waits for the
  // leaf and the agent, so that none outlives the slowest of those.
  platform::kill_adopted_processes(pid_, descendants_);
  if (cgroup_) cgroup_->end();
  if (auto exit = platform::wait_child(pid_)) result.exit_status = ExitStatus{exit->exited, exit->code};
  reaped_ = true;
  // Descendants that left the tree altogether (a double fork into a
  // session of their own) were re-parented to this program: those that
  // carry the child's mark end here, also when they moved themselves out
  // of the leaf where the kernel let them.
  platform::end_adopted_processes(pid_, descendants_);
}

asio::awaitable<CodexChildProcess::Shutdown> CodexChildProcess::shutdown(const BlockingRunner& off_workers) {
  if (shut_down_) throw std::logic_error("Codex child shutdown called twice");
  shut_down_ = true;
  stop();
  Shutdown result;
  if (binding_issue_) result.issues.push_back(*binding_issue_);
  result.issues.insert(result.issues.end(), stop_issues_.begin(), stop_issues_.end());
  if (pid_ > 0) {
    std::function<void()> job = [this, &result] { end_tree(result); };
    co_await run_side_by_side(off_workers, job);
  }
  if (stderr_) {
    if (co_await stderr_->wait(kStderrJoinLimit)) {
      result.stderr_text = stderr_->text();
    } else {
      stderr_->abort();
      co_await stderr_->wait_finished();
      result.issues.push_back({"stderrJoin", std::string(kStderrReaderTimedOutText)});
    }
  }
  co_return result;
}

}  // namespace mirevak::agent
