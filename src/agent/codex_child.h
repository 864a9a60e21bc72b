#pragma once
// One running Codex child: its streams, its standard-error reader, its
// entry in the registry of running children, and its teardown. The child
// runs in a cgroup leaf of its own where one can be made, and in a process
// group of its own; the teardown ends the leaf (everything the child
// started that stayed in it), the group, and every descendant that left it
// or carries the child's mark, whatever happened in the turn.
// Dropping a child that was not torn down ends its tree as well.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "agent/agent_environment.h"
#include "agent/agent_types.h"
#include "agent/app_server_state.h"
#include "agent/codex_channel.h"
#include "agent/error_texts.h"
#include "platform/child_process.h"

namespace mirevak::agent {

class StderrReader;

class CodexChildProcess {
 public:
  // Takes over the spawned child's descriptors; its standard error (when
  // piped) is read by a task of its own from now on.
  CodexChildProcess(const asio::any_io_executor& executor, const platform::SpawnedChild& spawned,
                    CodexAppServerState::ChildRegistration registration);
  CodexChildProcess(const CodexChildProcess&) = delete;
  CodexChildProcess& operator=(const CodexChildProcess&) = delete;
  ~CodexChildProcess();

  pid_t pid() const { return pid_; }
  CodexChannel& channel() { return *channel_; }
  const std::optional<ChildCleanupIssue>& binding_issue() const { return binding_issue_; }

  struct Shutdown {
    std::vector<ChildCleanupIssue> issues;
    std::optional<ExitStatus> exit_status;
    std::optional<std::string> stderr_text;
  };
  // Closes the input and kills the process tree (the group, the descendants
  // found while the child still holds them, the child, its leaf) without
  // waiting for any of them to end. Later calls do nothing.
  void stop();
  // stop(), then waits: reaps the child, ends its leaf (and sweeps the run's
  // cgroup folder) and the adopted processes of its tree, and waits up to 2
  // seconds for the standard-error reader. The blocking waits run through
  // `off_workers` when given (a worker waiting there would hold up the turns
  // it serves), else in place. Called at most once.
  asio::awaitable<Shutdown> shutdown(const BlockingRunner& off_workers = {});

 private:
  void kill_all(const std::vector<pid_t>& escaped, std::vector<ChildCleanupIssue>* issues);
  void end_tree(Shutdown& result);

  pid_t pid_;
  std::shared_ptr<platform::CgroupLeaf> cgroup_;
  std::unique_ptr<CodexChannel> channel_;
  std::shared_ptr<StderrReader> stderr_;
  CodexAppServerState::ChildRegistration registration_;
  std::optional<ChildCleanupIssue> binding_issue_;
  std::vector<pid_t> descendants_;  // found by stop()
  std::vector<ChildCleanupIssue> stop_issues_;
  bool stopped_ = false;
  bool shut_down_ = false;
  bool reaped_ = false;
};

}  // namespace mirevak::agent
