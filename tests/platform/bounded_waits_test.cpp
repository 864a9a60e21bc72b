// Every wait for a child ends at its deadline: a leaf removed while it is
// waited on ends the wait at once, and a child the kernel holds past
// SIGKILL (frozen in a cgroup-v1 freezer, as a hung network file system
// would hold it) is given up on at the end's deadline while the reactor
// that waits for it goes on serving.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "platform/cgroup_leaf.h"
#include "platform/child_process.h"
#include "platform/started_child.h"

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(BoundedWaits, AWaitOnALeafRemovedMeanwhileEndsAtOnce) {
  const auto leaf = CgroupLeaf::make();
  if (!leaf) GTEST_SKIP() << "No writable cgroup v2 hierarchy for this process here: no leaf to remove.";
  const fs::path folder = leaf->path();
  const auto started = Clock::now();
  // "frozen 1" never comes: only the removal can end this wait early.
  auto waited =
      std::async(std::launch::async, [&] { return wait_for_cgroup_event(folder, "frozen 1", milliseconds(20'000)); });
  std::this_thread::sleep_for(milliseconds(100));
  ASSERT_EQ(::rmdir(folder.c_str()), 0) << folder;
  EXPECT_EQ(waited.get(), CgroupEventWait::Gone);
  EXPECT_LT(Clock::now() - started, milliseconds(10'000));
  EXPECT_TRUE(cgroup_folder_empty(folder));
}

// The end of a started child run on a one-thread reactor, with a ticker
// beside it: how it ended, how long it took, and whether the ticker ran
// meanwhile (the reactor was not held).
struct EndOnReactor {
  StartedChild::Ended ended;
  Clock::duration took{};
  int ticks = 0;
};

EndOnReactor end_on_reactor(StartedChild& child, milliseconds limit) {
  asio::io_context reactor;
  EndOnReactor result;
  bool done = false;
  const auto started = Clock::now();
  asio::co_spawn(
      reactor,
      [&]() -> asio::awaitable<void> {
        result.ended = co_await child.end({}, limit);
        result.took = Clock::now() - started;
        done = true;
      },
      asio::detached);
  asio::steady_timer ticker(reactor);
  std::function<void()> tick = [&] {
    ticker.expires_after(milliseconds(20));
    ticker.async_wait([&](std::error_code) {
      if (done) return;
      ++result.ticks;
      tick();
    });
  };
  tick();
  reactor.run();
  return result;
}

ChildSpec sleeper() {
  ChildSpec launch;
  launch.program = "/bin/sleep";
  launch.args = {"600"};
  launch.in = launch.out = launch.err = ChildStdio::Null;
  launch.own_cgroup = true;
  return launch;
}

TEST(BoundedWaits, AChildThatDiesOfItsKillEndsWithItsExit) {
  auto spawned = spawn_child(sleeper());
  ASSERT_TRUE(spawned) << spawned.error().text;
  StartedChild child(*spawned);
  const auto outcome = end_on_reactor(child, milliseconds(10'000));
  ASSERT_TRUE(outcome.ended.exit);
  EXPECT_FALSE(outcome.ended.exit->exited);
  EXPECT_EQ(outcome.ended.exit->code, SIGKILL);
  EXPECT_FALSE(outcome.ended.given_up);
  EXPECT_LT(outcome.took, milliseconds(5'000));
}

TEST(BoundedWaits, AChildHeldPastItsKillIsGivenUpOnAtTheDeadline) {
  const fs::path freezers = "/sys/fs/cgroup/freezer";
  if (::geteuid() != 0 || !fs::exists(freezers / "tasks"))
    GTEST_SKIP() << "Needs root and a cgroup v1 freezer hierarchy at " << freezers
                 << " to hold a process past SIGKILL.";
  const fs::path freezer = freezers / ("bounded-waits-" + std::to_string(::getpid()));
  fs::create_directory(freezer);
  auto spawned = spawn_child(sleeper());
  ASSERT_TRUE(spawned) << spawned.error().text;
  const pid_t pid = spawned->pid;
  const int pidfd = ::dup(spawned->pidfd);
  std::ofstream(freezer / "cgroup.procs") << pid << std::flush;
  std::ofstream(freezer / "freezer.state") << "FROZEN" << std::flush;
  {
    StartedChild child(*spawned);
    const auto outcome = end_on_reactor(child, milliseconds(500));
    EXPECT_TRUE(outcome.ended.given_up);
    EXPECT_FALSE(outcome.ended.exit);
    EXPECT_LT(outcome.took, milliseconds(5'000));
    EXPECT_GT(outcome.ticks, 5) << "the reactor was held while the child was waited for";
  }
  // Released, it dies of the kill it was sent.
  std::ofstream(freezer / "freezer.state") << "THAWED" << std::flush;
  const auto exit = wait_child(pid, pidfd, milliseconds(10'000));
  ::close(pidfd);
  ::rmdir(freezer.c_str());
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, SIGKILL);
}

}  // namespace
}  // namespace mirevak::platform
