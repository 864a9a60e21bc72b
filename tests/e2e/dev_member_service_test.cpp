// The stand-in member service that developers and the browser flows start
// on free ports.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace mirevak::e2e {
namespace {

// One copy started with a single "0": its "listening" line, or nothing when
// it could not listen; ended with the test.
class StandIn {
 public:
  StandIn() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = MV_DEV_MEMBER_SERVICE_PATH, zero = "0";
    char* argv[] = {program.data(), zero.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    if (pid_ > 0 && lines && std::fscanf(lines, "listening %d %d", &member_, &gateway_) != 2) member_ = gateway_ = 0;
    if (lines) std::fclose(lines);
  }
  ~StandIn() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  int member() const { return member_; }
  int gateway() const { return gateway_; }

 private:
  pid_t pid_ = -1;
  int member_ = 0;
  int gateway_ = 0;
};

// A single 0 takes free ports for both services, so two copies run side
// by side.
TEST(DevMemberService, ASingleZeroTakesFreePortsForBoth) {
  StandIn first, second;
  EXPECT_GT(first.member(), 0);
  EXPECT_GT(second.member(), 0);
  EXPECT_GT(first.gateway(), 0);
  EXPECT_GT(second.gateway(), 0);
  EXPECT_NE(first.gateway(), second.gateway());
}

}  // namespace
}  // namespace mirevak::e2e
