#pragma once
// The agent client: every agent request of the application (a supervised
// turn, a one-shot chat) enters at submit(), waits for one of the gate's 8
// places in arrival order (cancellable while it waits), and runs one Codex
// app-server child for its turn. One instance serves the whole process.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "agent/agent_environment.h"
#include "agent/agent_refusals.h"
#include "agent/agent_types.h"
#include "agent/app_server_state.h"
#include "agent/ark_proxy.h"
#include "agent/model_launch.h"
#include "agent/skills.h"
#include "base/async/semaphore.h"
#include "base/error.h"

namespace mirevak::agent {

class CodexChildProcess;

inline constexpr std::size_t kGatePermits = 8;

// A request's concurrency lease, given back when dropped: on every way out
// of a run, also one that throws.
class HeldLease {
 public:
  HeldLease(ConcurrencyLease lease, std::function<void(const ConcurrencyLease&)> release)
      : lease_(std::move(lease)), release_(std::move(release)) {}
  HeldLease(HeldLease&& other) noexcept
      : lease_(std::move(other.lease_)), release_(std::exchange(other.release_, nullptr)) {}
  HeldLease& operator=(HeldLease&&) = delete;
  HeldLease(const HeldLease&) = delete;
  HeldLease& operator=(const HeldLease&) = delete;
  ~HeldLease() {
    if (release_) release_(lease_);
  }
  const ConcurrencyLease& lease() const { return lease_; }

 private:
  ConcurrencyLease lease_;
  std::function<void(const ConcurrencyLease&)> release_;
};

// What a request holds until its agent has ended: its use of the
// conversation's thread, its place at the gate and its lease. Given back in
// the reverse order when dropped.
struct AgentHold {
  CodexAppServerState::ThreadUse thread_use;
  std::optional<base::Semaphore::Permit> permit;
  std::optional<HeldLease> lease;
};

class AgentClient {
 public:
  explicit AgentClient(AgentEnvironment environment);
  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;
  ~AgentClient();

  // The launcher of every agent turn: waits at the gate, takes the request's
  // concurrency lease, runs the turn and gives both back. No time limit.
  // The outcome comes as soon as it is known: the wait for the agent's end
  // and the cleanup after it go on after it (see run_codex_turn), and a
  // next turn of the same conversation waits for them.
  asio::awaitable<Result<AgentTurnOutcome>> submit(AgentTurnRequest request, EventSink sink,
                                                   ChildStartedCallback child_started, CancelReceiver cancel);

  CodexAppServerState& state() { return state_; }
  const AgentEnvironment& environment() const { return environment_; }
  // The environment's sleeper, or real time.
  base::Sleeper& sleeper() { return environment_.sleeper ? *environment_.sleeper : real_sleeper_; }
  TurnSkillDirs& turn_skill_dirs() { return skill_dirs_; }
  std::size_t free_places() const { return gate_.available(); }
  std::size_t waiting_at_gate() const { return gate_.waiting(); }

  // "mirevak/skills/status" to the page.
  void emit_skills_status(std::string_view code, const std::optional<std::string>& conversation_id);
  // "codex-app-server-event" to the page.
  void emit_app_server_event(const CodexAppServerEvent& event);

  // The overrides and credentials of a normalised model choice (none: the
  // agent's default model) for a child whose Node folder is `node_dir`; an
  // Ark choice starts the local proxy. A choice without a key of its own
  // takes the one saved with the user's model.
  ModelLaunch model_launch(std::optional<records::CodexSelectedModelConfig> config,
                           const std::optional<fs::path>& node_dir, const std::optional<std::string>& member_api_key);

 private:
  // Runs the turn. When the agent's end cannot change the outcome, the
  // outcome comes before that end: `hold` then goes to the task that waits
  // for it (end_agent), and is given back there.
  asio::awaitable<Result<AgentTurnOutcome>> run_codex_turn(const AgentTurnRequest& request, AgentHold& hold,
                                                           const EventSink& sink,
                                                           const ChildStartedCallback& child_started,
                                                           CancelReceiver& cancel);
  // Waits for the end of a stopped agent, cleans up after it and gives its
  // hold back; counted in ending_agents_ while it runs.
  void end_agent_later(const asio::any_io_executor& executor, std::unique_ptr<CodexChildProcess> child, AgentHold hold,
                       std::optional<fs::path> skills_dir);

  AgentEnvironment environment_;
  base::Semaphore gate_;
  CodexAppServerState state_;
  TurnSkillDirs skill_dirs_;
  ArkProxySlot ark_proxy_;
  base::AsioSleeper real_sleeper_;
  // Agents being ended after their outcome; the client is not destroyed
  // before they are.
  std::mutex ending_mutex_;
  std::condition_variable ending_done_;
  std::size_t ending_agents_ = 0;
};

}  // namespace mirevak::agent
