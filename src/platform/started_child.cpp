#include "platform/started_child.h"

#include <signal.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/adopted_processes.h"
#include "platform/cgroup_leaf.h"

namespace mirevak::platform {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

// A dropped child's tree was just killed: it normally leaves within
// microseconds. Only this long is waited for it, on the dropping thread.
constexpr std::chrono::milliseconds kDroppedChildWait{50};

// How soon the leaf and the adopted processes are looked at again: often
// just after the kill (most trees are gone at once), then less often.
std::chrono::milliseconds next_look(Clock::time_point started) {
  return Clock::now() - started < std::chrono::milliseconds(20) ? std::chrono::milliseconds(1)
                                                                : std::chrono::milliseconds(10);
}

asio::awaitable<void> run_step(const OffWorkers& off_workers, std::function<void()> step) {
  if (off_workers) {
    co_await off_workers(std::move(step));
  } else {
    step();
  }
}

// Sleeps until `when` or the deadline, whichever comes first; false when
// the deadline has passed.
asio::awaitable<bool> pause(std::chrono::milliseconds period, Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) co_return false;
  asio::steady_timer timer(co_await asio::this_coro::executor, std::min(now + period, deadline));
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return true;
}

// Waits for the child to end, until the deadline, and reaps it.
asio::awaitable<std::optional<ChildExit>> wait_for_exit(pid_t pid, int pidfd, Clock::time_point deadline) {
  const auto executor = co_await asio::this_coro::executor;
  const int watched = pidfd >= 0 ? ::dup(pidfd) : -1;
  if (watched < 0) {
    // No pidfd (kernels before 5.3): looked at on a timer.
    const auto started = Clock::now();
    for (;;) {
      if (auto exit = reap_if_ended(pid)) co_return exit;
      if (!co_await pause(next_look(started), deadline)) co_return std::nullopt;
    }
  }
  asio::posix::stream_descriptor ended(executor, watched);
  for (;;) {
    if (auto exit = reap_if_ended(pid)) co_return exit;
    if (Clock::now() >= deadline) co_return std::nullopt;
    asio::steady_timer timer(executor, deadline);
    std::error_code ignored;
    co_await (
        ended.async_wait(asio::posix::descriptor_base::wait_read, asio::redirect_error(asio::use_awaitable, ignored)) ||
        timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored)));
  }
}

}  // namespace

StartedChild::StartedChild(SpawnedChild& spawned) : pid_(spawned.pid), pidfd_(spawned.pidfd), leaf_(spawned.cgroup) {
  spawned.pidfd = -1;
}

StartedChild::~StartedChild() {
  if (!ended_ && pid_ > 0) {
    kill_tree();
    AdoptedProcessesEnd(pid_, descendants_).round();
    if (wait_child(pid_, pidfd_, kDroppedChildWait)) forget_ended_child(pid_);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

StartedChild::KillFailures StartedChild::kill_tree() {
  if (killed_) return *killed_;
  killed_.emplace();
  if (pid_ <= 0) return *killed_;
  // Descendants that left the group are found while the child still holds
  // them: a child that sees the end of its input may exit at once, and its
  // descendants then belong to another parent.
  descendants_ = descendant_pids(pid_);
  if (auto error = kill_process_group(pid_)) {
    killed_->group = error;
    killed_->tree = kill_process_tree(pid_);
  }
  for (pid_t pid : descendants_) ::kill(pid, SIGKILL);
  ::kill(pid_, SIGKILL);
  if (leaf_) leaf_->kill_leaf_and_strays();
  return *killed_;
}

asio::awaitable<StartedChild::Ended> StartedChild::end(const OffWorkers& off_workers, std::chrono::milliseconds limit) {
  ended_ = true;
  Ended result;
  if (pid_ <= 0) co_return result;
  const auto started = Clock::now();
  const auto deadline = started + limit;
  // Every kill goes out before any wait, the adopted processes' too, so
  // that none outlives the slowest of the waits.
  co_await run_step(off_workers, [this] {
    kill_tree();
    adopted_.emplace(pid_, descendants_);
    adopted_->round();
  });
  result.exit = co_await wait_for_exit(pid_, pidfd_, deadline);
  bool leaf_ended = !leaf_;
  for (;;) {
    if (!leaf_ended) co_await run_step(off_workers, [&] { leaf_ended = leaf_->all_ended(); });
    if (leaf_ended || !co_await pause(next_look(started), deadline)) break;
  }
  // Descendants that left the tree altogether (a double fork into a
  // session of their own) were re-parented to this program: those that
  // carry the child's mark end here, also when they moved themselves out
  // of the leaf where the kernel let them.
  bool adopted_left = true;
  for (;;) {
    co_await run_step(off_workers, [&] { adopted_left = adopted_->round(); });
    if (!adopted_left || !co_await pause(next_look(started), deadline)) break;
  }
  if (leaf_) co_await run_step(off_workers, [this] { leaf_->remove_folders_left(); });
  if (result.exit) {
    forget_ended_child(pid_);
  } else {
    give_up_child(pid_);
  }
  result.given_up = !result.exit || !leaf_ended || adopted_left;
  co_return result;
}

}  // namespace mirevak::platform
