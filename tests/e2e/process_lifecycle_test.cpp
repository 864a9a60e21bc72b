// How the program starts and ends as a process: the exit signals take the
// normal exit path, closed standard streams never turn a file into the
// answer stream, and what it finds in its folders at start-up.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cgroup_folders.h"
#include "headless_process.h"
#include "store/store_test_support.h"

extern char** environ;

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ProcessLifecycle, ExitSignalsTakeTheNormalExitPath) {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    store::testing::TempDir home;
    HeadlessProcess process(home.path());
    ASSERT_TRUE(process.request("project_list_conversations", {{"projectId", "p"}}).ok);
    const fs::path database = process.config_dir() / "mirevakvorn.sqlite";
    process.signal(number);
    EXPECT_EQ(process.close_input_and_wait(), 0);
    // The exit path folded the write-ahead log into the database file.
    EXPECT_TRUE(fs::exists(database));
    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
  }
}

// Started with standard output closed, the program must not give that
// descriptor to its log file: the answers (settings hold the device token)
// would be written into the log.
TEST(ProcessLifecycle, AClosedStandardOutputNeverBecomesTheLog) {
  store::testing::TempDir home;
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, 1);
  const std::string stderr_path = (home.path() / "stderr.log").string();
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env = {"APP_TEST_HOME=" + home.path().string(), "HOME=" + home.path().string(),
                                  "PATH=/usr/bin:/bin"};
  // A sanitizer build's settings (its suppressions) apply to the child too.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = MV_BINARY_PATH, flag = "--headless";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);

  const std::string marker = "answer-marker-5f3a";
  const std::string line = R"({"id": ")" + marker + R"(", "cmd": "renderer_health_ping"})" + "\n";
  ASSERT_EQ(::write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(in[1]);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program did not exit";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text_of(stderr_path);

  const fs::path logs = home.path() / "mirevakvorn" / "logs";
  ASSERT_TRUE(fs::is_directory(logs));
  for (const auto& entry : fs::directory_iterator(logs))
    EXPECT_EQ(text_of(entry.path()).find(marker), std::string::npos) << entry.path();
}

// What the program finds in its folders at start-up: a link where the day's
// log file goes does not stop it (nor is it followed), and temporary files
// that a killed write left behind are cleared without touching anything else.

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

void set_age(const fs::path& file, int seconds) {
  const timespec then{std::time(nullptr) - seconds, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

TEST(StartUpFoldersTest, ALinkAtTheDaysLogFileLeavesTheLogOnStandardErrorAndSaysWhy) {
  store::testing::TempDir home;
  const fs::path logs = home.path() / "mirevakvorn" / "logs";
  fs::create_directories(logs);
  const fs::path elsewhere = home.path() / "elsewhere.txt";
  fs::create_symlink(elsewhere, logs / (today() + ".log"));

  HeadlessProcess process(home.path());
  const Reply status = process.request("startup_resource_status");
  ASSERT_TRUE(status.ok) << status.error;
  const std::string first_line = status.value.at("logs").at(0).get<std::string>();
  EXPECT_TRUE(first_line.starts_with("Log file unavailable, logging to standard error: ")) << first_line;
  // The rest of the program works.
  EXPECT_TRUE(process.request("project_list_conversations", {{"projectId", "p"}}).ok);
  EXPECT_EQ(process.close_input_and_wait(), 0);

  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(logs / (today() + ".log")));
  EXPECT_NE(text_of(home.path() / "stderr.log").find("Log file unavailable"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.path() / "mirevakvorn" / "crash.log"));
}

TEST(StartUpFoldersTest, OnlyUnlockedOldAtomicWriteTemporariesAreRemoved) {
  store::testing::TempDir home;
  const fs::path config = home.path() / "mirevakvorn";
  const fs::path codex_tools = config / "tools" / "codex";
  fs::create_directories(codex_tools);
  const fs::path keep_target = home.path() / "target.txt";
  std::ofstream(keep_target) << "kept";

  struct Case {
    fs::path file;
    int age_seconds;
    bool removed;
  };
  const Case cases[] = {
      {config / ".settings.json.tmp-Ab12Cd", 3600, true},
      {config / ".models.json.tmp-x9Y8z7", 3600, true},
      {codex_tools / ".version.json.tmp-QwErTy", 3600, true},
      {config / ".settings.json.tmp-Fresh1", 0, false},     // a write under way in another process
      {config / ".settings.json.tmp-Locked", 3600, false},  // locked by a writer below
      {config / ".settings.json.tmp-short", 3600, false},   // not the temporary form
      {config / "settings.json.tmp-Ab12Cd", 3600, false},   // not hidden: not ours
      {config / ".settings.json.tmp-Link01", 3600, false},  // a link (to a file outside)
  };
  for (const Case& c : cases) {
    if (c.file.filename() == ".settings.json.tmp-Link01") {
      fs::create_symlink(keep_target, c.file);
    } else {
      std::ofstream(c.file) << "partial";
    }
    set_age(c.file, c.age_seconds);
  }
  const int locked = ::open((config / ".settings.json.tmp-Locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);

  HeadlessProcess process(home.path());
  ASSERT_TRUE(process.request("startup_resource_status").ok);
  EXPECT_EQ(process.close_input_and_wait(), 0);
  ::close(locked);

  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.file)), c.removed) << c.file;
  }
  EXPECT_EQ(text_of(keep_target), "kept");
}

// Whether the child `pid` ends (and is reaped) within a while.
bool child_ends(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// What killed runs left behind is ended beside the start, not before it:
// with ended runs whose cgroup folders hold a process that cannot die yet
// (held in the cgroup v1 freezer, where even SIGKILL waits for the thaw),
// the first answer comes while that work still waits, its run files still
// there; once the processes can die, the work ends them and removes the
// files and folders.
TEST(StartUpFoldersTest, TheFirstAnswerDoesNotWaitForWhatEndedRunsLeft) {
  const fs::path freezers = "/sys/fs/cgroup/freezer";
  const auto hierarchy = unified_hierarchy();
  if (::geteuid() != 0 || !hierarchy || !fs::exists(freezers / "tasks") ||
      ::access(hierarchy->own_folder.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "Needs root, a writable cgroup v2 folder and a cgroup v1 freezer hierarchy at " << freezers
                 << " to hold a process that cannot die.";
  }
  store::testing::TempDir home;
  const fs::path runs = home.path() / "mirevakvorn" / "runs";
  fs::create_directories(runs);
  fs::permissions(runs, fs::perms(0700));
  CgroupFolder freezer(freezers / ("startup-test-" + std::to_string(::getpid())), true);
  struct EndedRun {
    std::string id;
    std::unique_ptr<CgroupFolder> folder;
    pid_t sleeper = -1;
  };
  std::vector<EndedRun> ended;
  // Whatever happens, nothing stays frozen or running after the test.
  struct ThawAndKill {
    const fs::path& freezer;
    std::vector<EndedRun>& runs;
    ~ThawAndKill() {
      std::ofstream(freezer / "freezer.state") << "THAWED" << std::flush;
      for (auto& run : runs)
        if (run.sleeper > 0 && ::kill(run.sleeper, SIGKILL) == 0) ::waitpid(run.sleeper, nullptr, 0);
    }
  } thaw_and_kill{freezer.path(), ended};
  for (const std::string id : {"999999981-1", "999999982-2"}) {
    EndedRun run{id, std::make_unique<CgroupFolder>(hierarchy->own_folder / ("mirevak-vorn-" + id), true)};
    run.sleeper = ::fork();
    if (run.sleeper == 0) {
      ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(run.sleeper, 0);
    std::ofstream(run.folder->path() / "cgroup.procs") << run.sleeper << std::flush;
    std::ofstream(freezer.path() / "cgroup.procs") << run.sleeper << std::flush;
    std::ofstream(runs / id) << "mirevak-vorn run\ncgroup " << run.folder->path().string() << "\n";
    ended.push_back(std::move(run));
  }
  std::ofstream(freezer.path() / "freezer.state") << "FROZEN" << std::flush;
  for (int i = 0; i < 500 && text_of(freezer.path() / "freezer.state") != "FROZEN\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(text_of(freezer.path() / "freezer.state"), "FROZEN\n");

  HeadlessProcess process(home.path());
  ASSERT_TRUE(process.request("project_list_conversations", {{"projectId", "p"}}).ok);
  // Answered while the work still waits on the first folder.
  for (const auto& run : ended) {
    EXPECT_TRUE(fs::exists(runs / run.id)) << run.id;
    EXPECT_EQ(::waitpid(run.sleeper, nullptr, WNOHANG), 0) << run.id;
  }

  std::ofstream(freezer.path() / "freezer.state") << "THAWED" << std::flush;
  for (auto& run : ended) {
    if (child_ends(run.sleeper)) run.sleeper = -1;
    EXPECT_EQ(run.sleeper, -1) << run.id;
    for (int i = 0; i < 1000 && fs::exists(runs / run.id); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(runs / run.id));
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);
  for (const auto& run : ended) EXPECT_FALSE(fs::exists(run.folder->path())) << run.id;
}

}  // namespace
}  // namespace mirevak::e2e
