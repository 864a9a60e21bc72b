// How a child that ends with the program (an agent) starts: in a child that
// shares the program's memory until its exec. What it must still be once
// its program runs, and how a start that fails says why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cgroup_leaf.h"
#include "platform/child_process.h"
#include "platform/proc_stat.h"

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;

ChildSpec agent_launch(std::string program, std::vector<std::string> args = {}) {
  ChildSpec launch;
  launch.program = std::move(program);
  launch.args = std::move(args);
  launch.in = launch.err = ChildStdio::Null;
  launch.out = ChildStdio::Null;
  launch.end_with_spawning_thread = true;
  return launch;
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status.
std::string status_line(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return {};
}

bool any_child_left() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

class AgentStart : public ::testing::Test {
 protected:
  AgentStart() {
    std::string pattern = (fs::path(::testing::TempDir()) / "agent-start-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~AgentStart() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each step that can fail before the program runs is an error with the
// system's reason, and leaves no child behind.
TEST_F(AgentStart, AFailedStartIsAnErrorThatSaysWhy) {
  const fs::path not_runnable = dir_ / "not-runnable";
  std::ofstream(not_runnable) << "#!/bin/sh\n";
  fs::permissions(not_runnable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* what;
    ChildSpec launch;
    int errno_value;
  };
  ChildSpec missing_folder = agent_launch("/bin/true");
  missing_folder.cwd = dir_ / "gone";
  ChildSpec not_on_path = agent_launch("mirevak-no-such-program");
  not_on_path.search_path = true;
  const Case cases[] = {
      {"a program that is not there", agent_launch((dir_ / "missing").string()), ENOENT},
      {"a file that may not be run", agent_launch(not_runnable.string()), EACCES},
      {"a working folder that is not there", missing_folder, ENOENT},
      {"a name found nowhere on PATH", not_on_path, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto started = spawn_child(c.launch);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().errno_value, c.errno_value) << started.error().text;
    EXPECT_FALSE(any_child_left());
  }
}

// A name without "/" is looked for along PATH, past places where it is not
// or may not be run.
TEST_F(AgentStart, APathSearchRunsTheFirstPlaceThatCanRunIt) {
  fs::create_directories(dir_ / "first");
  fs::create_directories(dir_ / "second");
  std::ofstream(dir_ / "first" / "agent-probe") << "#!/bin/sh\nexit 3\n";
  fs::permissions(dir_ / "first" / "agent-probe", fs::perms::owner_read);
  std::ofstream(dir_ / "second" / "agent-probe") << "#!/bin/sh\nexit 7\n";
  fs::permissions(dir_ / "second" / "agent-probe", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH",
           ((dir_ / "missing").string() + ":" + (dir_ / "first").string() + ":" + (dir_ / "second").string()).c_str(),
           1);
  ChildSpec launch = agent_launch("agent-probe");
  launch.search_path = true;
  auto started = spawn_child(launch);
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started.has_value()) << started.error().text;
  const auto exit = wait_child(started->pid, started->pidfd, std::chrono::seconds(10));
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited);
  EXPECT_EQ(exit->code, 7);
}

// The program runs in a session of its own, in its cgroup leaf (where the
// machine gives one), with no signal blocked and SIGPIPE not ignored,
// whatever the program that started it blocks or ignores.
TEST_F(AgentStart, TheProgramRunsInItsSessionAndLeafWithNoSignalBlockedOrIgnored) {
  ::signal(SIGPIPE, SIG_IGN);
  ChildSpec launch = agent_launch("/bin/sleep", {"30"});
  launch.own_cgroup = true;
  auto started = spawn_child(launch);
  ::signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(started.has_value()) << started.error().text;
  const pid_t pid = started->pid;
  EXPECT_EQ(status_line(pid, "SigBlk"), "0000000000000000");
  EXPECT_EQ(std::stoull(status_line(pid, "SigIgn"), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u);
  const auto stat = read_proc_stat(pid);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->session, pid);
  if (run_cgroup_folder()) {
    ASSERT_NE(started->cgroup, nullptr);
    // The leaf, as this process's cgroup namespace names it.
    std::ifstream file("/proc/" + std::to_string(pid) + "/cgroup");
    std::string line;
    while (std::getline(file, line) && !line.starts_with("0::")) continue;
    const std::string leaf = started->cgroup->path().filename().string();
    EXPECT_TRUE(line.ends_with("/" + leaf)) << line;
  }
  ::kill(pid, SIGKILL);
  wait_child(pid, started->pidfd, std::chrono::seconds(10));
  if (started->cgroup) started->cgroup->end();
}

// A leaf made before the start (beside the caller's other preparation) is
// the one the program starts in.
TEST_F(AgentStart, ALeafMadeBeforehandIsTheOneTheProgramStartsIn) {
  if (!run_cgroup_folder()) GTEST_SKIP() << "no cgroup folder for leaves here";
  ChildSpec launch = agent_launch("/bin/sleep", {"30"});
  launch.own_cgroup = true;
  launch.leaf = CgroupLeaf::make();
  ASSERT_NE(launch.leaf, nullptr);
  auto started = spawn_child(launch);
  ASSERT_TRUE(started.has_value()) << started.error().text;
  EXPECT_EQ(started->cgroup, launch.leaf);
  std::ifstream file("/proc/" + std::to_string(started->pid) + "/cgroup");
  std::string line;
  while (std::getline(file, line) && !line.starts_with("0::")) continue;
  EXPECT_TRUE(line.ends_with("/" + launch.leaf->path().filename().string())) << line;
  ::kill(started->pid, SIGKILL);
  wait_child(started->pid, started->pidfd, std::chrono::seconds(10));
  started->cgroup->end();
}

// The program ends with the thread that started it.
TEST_F(AgentStart, TheProgramEndsWithTheThreadThatStartedIt) {
  pid_t pid = -1;
  std::thread starter([&pid] {
    auto started = spawn_child(agent_launch("/bin/sleep", {"30"}));
    if (started) pid = started->pid;
  });
  starter.join();
  ASSERT_GT(pid, 0);
  const auto exit = wait_child(pid, -1, std::chrono::seconds(10));
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->exited);
  EXPECT_EQ(exit->code, SIGKILL);
}

// Threads that start agents at once each get their own program, with their
// own streams.
TEST_F(AgentStart, ThreadsStartingAtOnceEachGetTheirOwnChild) {
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::vector<std::string> failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        const std::string word = std::to_string(t) + "-" + std::to_string(i);
        ChildSpec launch = agent_launch("/bin/echo", {word});
        launch.out = ChildStdio::Pipe;
        auto started = spawn_child(launch);
        if (!started) {
          failures[t].push_back(started.error().text);
          continue;
        }
        std::string text;
        char c = 0;
        while (::read(started->stdout_fd, &c, 1) == 1) text += c;
        ::close(started->stdout_fd);
        wait_child(started->pid, started->pidfd, std::chrono::seconds(10));
        if (text != word + "\n") failures[t].push_back(word + " read " + text);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& each : failures) EXPECT_EQ(each, std::vector<std::string>{});
}

}  // namespace
}  // namespace mirevak::platform
