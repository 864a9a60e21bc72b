#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/adopted_processes.h"
#include "platform/cgroup_leaf.h"
#include "platform/child_process.h"
#include "platform/proc_children.h"
#include "platform/proc_stat.h"
#include "platform/process_marks.h"

namespace mirevak::platform {
namespace {

namespace fs = std::filesystem;

std::string read_line(int fd) {
  std::string text;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') text += c;
  return text;
}

bool runs_or_unreaped(pid_t pid) { return read_proc_stat(pid).has_value(); }

std::vector<pid_t> zombie_children() {
  std::vector<pid_t> found;
  for (pid_t pid : listed_children(::getpid()).value_or(std::vector<pid_t>{})) {
    const auto stat = read_proc_stat(pid);
    if (stat && stat->state == 'Z') found.push_back(pid);
  }
  return found;
}

// Waits until the process has ended (reaped or not), through a pidfd.
void wait_until_ended(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;  // reaped already
  pollfd ended{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 10'000), 1) << pid;
  ::close(fd);
}

// The agent's leaf holds a descendant that left the agent's tree, session
// and environment (setsid, a double fork, an exec with no environment):
// ending the leaf ends it, and the program reaps it.
TEST(CgroupLeaf, EndsADescendantThatLeftTheTreeTheSessionAndTheEnvironment) {
  if (!run_cgroup_folder()) {
    GTEST_SKIP() << "No writable cgroup v2 hierarchy for this process here (see /proc/self/cgroup): agents are "
                    "contained by process marks only";
  }
  ASSERT_TRUE(become_child_subreaper());
  ChildSpec request;
  request.program = "/bin/sh";
  request.args = {"-c", "( setsid env -i /bin/sh -c 'echo $$; exec /bin/sleep 300' & ); read line"};
  request.err = ChildStdio::Null;
  request.own_cgroup = true;
  auto agent = spawn_child(request);
  ASSERT_TRUE(agent.has_value()) << agent.error().text;
  ASSERT_NE(agent->cgroup, nullptr);
  const pid_t escaped = std::stoi(read_line(agent->stdout_fd));
  // Out of the agent's session, with nothing that says whose it is.
  const auto stat = read_proc_stat(escaped);
  ASSERT_TRUE(stat);
  EXPECT_NE(stat->session, agent->pid);
  EXPECT_EQ(read_process_mark(escaped).set(), std::nullopt);

  agent->cgroup->end();
  wait_until_ended(escaped);
  wait_child(agent->pid, agent->pidfd, std::chrono::seconds(10));
  reap_ended_adopted();
  EXPECT_FALSE(runs_or_unreaped(escaped));
  EXPECT_FALSE(fs::exists(agent->cgroup->path()));
  ::close(agent->stdin_fd);
  ::close(agent->stdout_fd);
  end_cgroup_folder(*run_cgroup_folder());
  EXPECT_FALSE(fs::exists(*run_cgroup_folder()));
}

// A descendant that moved itself out of the leaf into the run's folder, or
// into a folder it made there, is killed with the leaf, not after the wait
// for the leaf to empty: kill() alone ends it, and end() removes its folder.
TEST(CgroupLeaf, KillingTheLeafKillsAStrayBesideItAtOnce) {
  if (!run_cgroup_folder()) {
    GTEST_SKIP() << "No writable cgroup v2 hierarchy for this process here (see /proc/self/cgroup): agents are "
                    "contained by process marks only";
  }
  ASSERT_TRUE(become_child_subreaper());
  for (const char* into : {"", "escape"}) {
    SCOPED_TRACE(std::string("into '") + into + "'");
    const fs::path target = *run_cgroup_folder() / into;
    ChildSpec request;
    request.program = "/bin/sh";
    request.args = {"-c",
                    R"(( setsid env -i /bin/sh -c 'mkdir -p "$0" && echo 0 > "$0/cgroup.procs" && echo $$ &&)"
                    R"( exec /bin/sleep 300' "$1" & ); read line)",
                    "sh", target.string()};
    request.err = ChildStdio::Null;
    request.own_cgroup = true;
    auto agent = spawn_child(request);
    ASSERT_TRUE(agent.has_value()) << agent.error().text;
    ASSERT_NE(agent->cgroup, nullptr);
    const std::string line = read_line(agent->stdout_fd);
    ASSERT_FALSE(line.empty()) << "the stray could not move to " << target;
    const pid_t stray = std::stoi(line);

    agent->cgroup->kill_leaf_and_strays();
    wait_until_ended(stray);
    agent->cgroup->end();
    wait_child(agent->pid, agent->pidfd, std::chrono::seconds(10));
    reap_ended_adopted();
    EXPECT_FALSE(runs_or_unreaped(stray));
    EXPECT_FALSE(fs::exists(agent->cgroup->path()));
    if (*into) {
      EXPECT_FALSE(fs::exists(target));
    }
    ::close(agent->stdin_fd);
    ::close(agent->stdout_fd);
  }
  end_cgroup_folder(*run_cgroup_folder());
}

// Background processes that end while their starter runs on are reaped as
// they end, not when the starter ends.
TEST(AdoptedProcesses, OrphansAreReapedAsTheyEnd) {
  ASSERT_TRUE(become_child_subreaper());
  ChildSpec request;
  request.program = "/bin/sh";
  request.args = {"-c", "for i in $(seq 50); do ( setsid /bin/sh -c 'exit 0' & echo $! ); done; echo done; read line"};
  request.err = ChildStdio::Null;
  auto agent = spawn_child(request);
  ASSERT_TRUE(agent.has_value()) << agent.error().text;
  std::vector<pid_t> orphans;
  for (std::string line = read_line(agent->stdout_fd); line != "done"; line = read_line(agent->stdout_fd)) {
    ASSERT_FALSE(line.empty());
    orphans.push_back(std::stoi(line));
  }
  ASSERT_EQ(orphans.size(), 50u);
  for (pid_t orphan : orphans) wait_until_ended(orphan);

  wait_for_adopted_sweep();
  EXPECT_EQ(zombie_children(), std::vector<pid_t>{});

  ::close(agent->stdin_fd);
  ::close(agent->stdout_fd);
  wait_child(agent->pid, agent->pidfd, std::chrono::seconds(10));
}

class RunFiles : public ::testing::Test {
 protected:
  // A folder of each test's own: ctest runs the cases side by side.
  RunFiles() {
    std::string pattern = (fs::path(::testing::TempDir()) / "run-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~RunFiles() override { fs::remove_all(root_); }
  fs::path root_;
};

// A run folder that is a link leads into a folder of the user's; one of
// another user's is not ours to clean: nothing in either is read, removed or
// written, and its mode stays.
TEST_F(RunFiles, ALinkedOrForeignFolderIsRefused) {
  struct Case {
    const char* name;
    bool linked;
  };
  for (const Case& c : {Case{"a link to a user folder", true}, Case{"another user's folder", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path user = c.linked ? root_ / "user" : root_ / "runs";
    fs::remove_all(root_ / "runs");
    fs::create_directories(user);
    fs::permissions(user, fs::perms(0755));
    if (!c.linked) {
      // Only root can give a folder away.
      if (::geteuid() != 0) continue;
      ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
    }
    // Names a run file would have, of runs that no longer run.
    std::ofstream(user / "999999991-1") << "mirevak-vorn run\n";
    std::ofstream(user / "999999995-1") << "notes";
    if (c.linked) fs::create_directory_symlink(user, root_ / "runs");

    EXPECT_TRUE(end_processes_of_ended_runs(root_ / "runs").has_value());
    EXPECT_TRUE(record_own_run(root_ / "runs").has_value());
    forget_own_run(root_ / "runs");

    EXPECT_TRUE(fs::exists(user / "999999991-1"));
    EXPECT_TRUE(fs::exists(user / "999999995-1"));
    EXPECT_FALSE(fs::exists(user / own_run_id()));
    EXPECT_EQ(fs::status(user).permissions(), fs::perms(0755));
  }
}

// Only files in the run file format are taken for ended runs and removed;
// anything else with such a name stays.
TEST_F(RunFiles, OnlyRunFilesAreRemoved) {
  const fs::path runs = root_ / "runs";
  ASSERT_FALSE(record_own_run(runs).has_value());
  std::ofstream(runs / "999999991-1") << "mirevak-vorn run\n";
  std::ofstream(runs / "999999992-2") << "notes of the user's";
  std::ofstream(runs / "999999993-3");
  fs::create_directories(root_ / "elsewhere");
  std::ofstream(root_ / "elsewhere" / "kept") << "mirevak-vorn run\n";
  fs::create_symlink(root_ / "elsewhere" / "kept", runs / "999999994-4");

  EXPECT_FALSE(end_processes_of_ended_runs(runs).has_value());

  EXPECT_FALSE(fs::exists(runs / "999999991-1"));
  for (const char* name : {"999999992-2", "999999993-3"}) EXPECT_TRUE(fs::exists(runs / name)) << name;
  EXPECT_TRUE(fs::exists(fs::symlink_status(runs / "999999994-4")));
  EXPECT_TRUE(fs::exists(root_ / "elsewhere" / "kept"));
  EXPECT_TRUE(fs::exists(runs / own_run_id()));
  forget_own_run(runs);
  EXPECT_FALSE(fs::exists(runs / own_run_id()));
}

}  // namespace
}  // namespace mirevak::platform
