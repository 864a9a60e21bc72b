#pragma once
// One running Codex child: its streams, its standard-error reader, its
// entry in the registry of running children, and its process
// (platform/started_child.h: its leaf, group and marked descendants, and
// their bounded end), whatever happened in the turn. Dropping a child that
// was not shut down kills its tree as well.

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
#include "platform/started_child.h"

namespace mirevak::agent {

class StderrReader;

class CodexChildProcess {
 public:
  // Takes over the spawned child's descriptors; its standard error (when
  // piped) is read by a task of its own from now on.
  CodexChildProcess(const asio::any_io_executor& executor, platform::SpawnedChild& spawned,
                    CodexAppServerState::ChildRegistration registration);
  CodexChildProcess(const CodexChildProcess&) = delete;
  CodexChildProcess& operator=(const CodexChildProcess&) = delete;
  ~CodexChildProcess();

  pid_t pid() const { return process_.pid(); }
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
  void close_input_and_kill_tree();
  // close_input_and_kill_tree(), then waits, bounded, for the tree to end
  // (platform::StartedChild::end; what the kernel holds past its deadline
  // is given up on and logged) and up to 2 seconds for the standard-error
  // reader. The /proc and cgroup reads between the waits run through
  // `off_workers` when given, else in place. Called at most once.
  asio::awaitable<Shutdown> shutdown(const BlockingRunner& off_workers = {});

 private:
  platform::StartedChild process_;
  std::unique_ptr<CodexChannel> channel_;
  std::shared_ptr<StderrReader> stderr_;
  CodexAppServerState::ChildRegistration registration_;
  std::optional<ChildCleanupIssue> binding_issue_;
  std::vector<ChildCleanupIssue> kill_issues_;
  bool killed_ = false;
  bool shut_down_ = false;
};

}  // namespace mirevak::agent
