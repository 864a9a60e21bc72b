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

namespace mirevak::agent {

using namespace asio::experimental::awaitable_operators;

namespace {
constexpr std::chrono::seconds kStderrJoinLimit{2};
// Logged only: the tree is left to the program's exit or next start.
constexpr std::string_view kTreeGivenUpText =
    "the Codex process tree was still there at the end's deadline and was given up on";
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

CodexChildProcess::CodexChildProcess(const asio::any_io_executor& executor, platform::SpawnedChild& spawned,
                                     CodexAppServerState::ChildRegistration registration)
    : process_(spawned),
      channel_(std::make_unique<CodexChannel>(executor, spawned.stdin_fd, spawned.stdout_fd)),
      registration_(std::move(registration)) {
  if (spawned.stderr_fd >= 0) {
    stderr_ = std::make_shared<StderrReader>(executor, spawned.stderr_fd);
    stderr_->start();
  }
  if (process_.pid() <= 0) binding_issue_ = ChildCleanupIssue{"processTreeAssignment", std::string(kNoPidText)};
}

CodexChildProcess::~CodexChildProcess() {
  if (stderr_) stderr_->abort();
}

void CodexChildProcess::close_input_and_kill_tree() {
  if (killed_) return;
  killed_ = true;
  channel_->close_stdin();
  if (process_.pid() <= 0) return;
  const auto failures = process_.kill_tree();
  if (failures.group) {
    kill_issues_.push_back({"processTreeOwnership", base::with_cause(kEndGroupFailedText, *failures.group)});
    if (failures.tree)
      kill_issues_.push_back({"processTreeFallback", base::with_cause(kEndTreeFailedText, *failures.tree)});
  }
}

asio::awaitable<CodexChildProcess::Shutdown> CodexChildProcess::shutdown(const BlockingRunner& off_workers) {
  if (shut_down_) throw std::logic_error("Codex child shutdown called twice");
  shut_down_ = true;
  close_input_and_kill_tree();
  Shutdown result;
  if (binding_issue_) result.issues.push_back(*binding_issue_);
  result.issues.insert(result.issues.end(), kill_issues_.begin(), kill_issues_.end());
  if (process_.pid() > 0) {
    const auto ended = co_await process_.end(off_workers);
    if (ended.exit) result.exit_status = ExitStatus{ended.exit->exited, ended.exit->code};
    if (ended.given_up) result.issues.push_back({"processTreeEnd", std::string(kTreeGivenUpText)});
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
