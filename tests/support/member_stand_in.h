#pragma once
// The stand-in member service and model gateway built with the tests
// (mirevak-dev-member-service), ended with the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace mirevak::testing {

class MemberStandIn {
 public:
  // Started with these port arguments (free ports for both by default);
  // port() is 0 when it could not listen.
  explicit MemberStandIn(std::vector<std::string> ports = {"0", "0"}) {
    std::string program =
        (std::filesystem::path(MV_BINARY_PATH).parent_path() / "tests/mirevak-dev-member-service").string();
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{program.data()};
    for (auto& port : ports) argv.push_back(port.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "listening <member-port> <gateway-port>" once both are bound.
    FILE* lines = ::fdopen(out[0], "r");
    if (pid_ > 0 && lines && std::fscanf(lines, "listening %d %d", &port_, &gateway_port_) != 2)
      port_ = gateway_port_ = 0;
    if (lines) std::fclose(lines);
  }
  ~MemberStandIn() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  MemberStandIn(const MemberStandIn&) = delete;
  MemberStandIn& operator=(const MemberStandIn&) = delete;
  int port() const { return port_; }
  int gateway_port() const { return gateway_port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int gateway_port_ = 0;
};

}  // namespace mirevak::testing
