// How the program starts and ends as a process: the exit signals take the
// normal exit path, and closed standard streams never turn a file into the
// answer stream.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mirevak::e2e
