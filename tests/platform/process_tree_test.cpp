#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/adopted_processes.h"
#include "platform/child_process.h"
#include "platform/child_run.h"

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
    ChildSpec request;
    request.program = "/bin/sh";
    request.args = {"-c", "sleep 30 & echo $!; wait"};
    request.in = ChildStdio::Null;
    request.err = ChildStdio::Null;
    started.set_value(spawn_child(request));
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
  wait_child(child.pid, child.pidfd, std::chrono::seconds(10));
  ::close(child.stdout_fd);
}

TEST(DescendantPids, AnEndedProcessHasNone) {
  ChildSpec request;
  request.program = "/bin/true";
  request.in = request.out = request.err = ChildStdio::Null;
  auto child = spawn_child(request);
  ASSERT_TRUE(child.has_value());
  wait_child(child->pid, child->pidfd, std::chrono::seconds(10));
  EXPECT_TRUE(descendant_pids(child->pid).empty());
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// An agent's helper that made a session of its own says no more whose it
// was. It still ends with the agent when the only other children running
// are ones run to their end (a version probe), which leave nothing behind.
TEST(AdoptedProcesses, AnOrphanEndsWithItsChildWhileOnlyAProbeRuns) {
  ASSERT_TRUE(become_child_subreaper());
  // The probe says when it runs, and runs until the test lets it end.
  const std::string started = ::testing::TempDir() + "adopted-probe-started";
  const std::string release = ::testing::TempDir() + "adopted-probe-release";
  std::remove(started.c_str());
  std::remove(release.c_str());
  std::thread probe([&] {
    const std::string script = ": > \"$1\"; while [ ! -e \"$0\" ]; do sleep 0.05; done";
    (void)run_to_end(ChildRun{.program = "/bin/sh", .args = {"-c", script, release, started}});
  });
  struct Release {
    const std::string& file;
    std::thread& probe;
    ~Release() {
      std::ofstream(file).put('\n');
      probe.join();
    }
  } release_at_end{release, probe};
  while (!std::ifstream(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  ChildSpec request;
  request.program = "/bin/sh";
  // The subshell puts the helper in the background and ends at once.
  request.args = {"-c", "( setsid /bin/sh -c 'echo $$; exec sleep 30' & ); exit 0"};
  request.in = request.err = ChildStdio::Null;
  auto agent = spawn_child(request);
  ASSERT_TRUE(agent.has_value());
  const pid_t orphan = read_pid_line(agent->stdout_fd);
  ::close(agent->stdout_fd);
  wait_child(agent->pid, agent->pidfd, std::chrono::seconds(10));

  end_adopted_processes(agent->pid, {}, std::chrono::seconds(10));
  EXPECT_FALSE(alive(orphan));

  if (alive(orphan)) ::kill(orphan, SIGKILL);
}

// A helper the agent still held when its end began, in a session of its
// own, is the agent's to end even while another agent runs: it may already
// have been killed and still be dying when it is re-parented here, and it
// must then be reaped, not left a zombie until the program exits.
TEST(AdoptedProcesses, ADescendantFoundBeforeTheEndIsEndedWhileAnotherChildRuns) {
  ASSERT_TRUE(become_child_subreaper());
  ChildSpec other_request;
  other_request.program = "/bin/sleep";
  other_request.args = {"30"};
  other_request.in = other_request.out = other_request.err = ChildStdio::Null;
  auto other = spawn_child(other_request);
  ASSERT_TRUE(other.has_value());

  ChildSpec request;
  request.program = "/bin/sh";
  request.args = {"-c", "setsid /bin/sh -c 'echo $$; exec sleep 30' & read line"};
  request.err = ChildStdio::Null;
  auto agent = spawn_child(request);
  ASSERT_TRUE(agent.has_value());
  const pid_t helper = read_pid_line(agent->stdout_fd);
  ::close(agent->stdout_fd);
  const auto descendants = descendant_pids(agent->pid);
  EXPECT_TRUE(contains(descendants, helper));

  ::kill(agent->pid, SIGKILL);
  wait_child(agent->pid, agent->pidfd, std::chrono::seconds(10));
  ::close(agent->stdin_fd);
  end_adopted_processes(agent->pid, descendants, std::chrono::seconds(10));
  EXPECT_FALSE(alive(helper));

  if (alive(helper)) ::kill(helper, SIGKILL);
  kill_process_group(other->pid);
  wait_child(other->pid, other->pidfd, std::chrono::seconds(10));
}

}  // namespace
}  // namespace mirevak::platform
