#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "platform/child_process.h"

namespace mirevak::platform {
namespace {

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// The first line the child writes, as a pid.
pid_t read_pid_line(int fd) {
  std::string text;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
  return static_cast<pid_t>(std::stol(text));
}

// A child started by a thread other than the main one is listed under that
// thread; the walk must read every thread's list, and go on below it.
TEST(DescendantPids, FindsTheTreesOfChildrenStartedByAnyThread) {
  std::promise<tl::expected<SpawnedChild, SpawnError>> started;
  std::promise<void> done;
  std::thread starter([&] {
    ChildSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "sleep 30 & echo $!; wait"};
    spec.in = ChildStdio::Null;
    spec.err = ChildStdio::Null;
    started.set_value(spawn_child(spec));
    // The thread stays alive while the walk runs, so the child stays on its list.
    done.get_future().wait();
  });
  const auto spawned = started.get_future().get();
  if (!spawned) {
    done.set_value();
    starter.join();
    FAIL() << spawned.error().text;
  }
  const SpawnedChild& child = *spawned;
  const pid_t grandchild = read_pid_line(child.stdout_fd);

  const auto below_self = descendant_pids(::getpid());
  EXPECT_TRUE(contains(below_self, child.pid));
  EXPECT_TRUE(contains(below_self, grandchild));
  EXPECT_EQ(descendant_pids(child.pid), std::vector<pid_t>{grandchild});

  done.set_value();
  starter.join();
  kill_process_group(child.pid);
  wait_child(child.pid);
  ::close(child.stdout_fd);
}

TEST(DescendantPids, AnEndedProcessHasNone) {
  ChildSpec spec;
  spec.program = "/bin/true";
  spec.in = spec.out = spec.err = ChildStdio::Null;
  auto child = spawn_child(spec);
  ASSERT_TRUE(child.has_value());
  wait_child(child->pid);
  EXPECT_TRUE(descendant_pids(child->pid).empty());
}

}  // namespace
}  // namespace mirevak::platform
