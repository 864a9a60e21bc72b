#pragma once
// The agent client: every agent request of the application (a supervised
// turn, a one-shot chat) enters at submit(), waits for one of the gate's 8
// places in arrival order (cancellable while it waits), and runs one Codex
// app-server child for its turn. One instance serves the whole process.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr std::size_t kGatePermits = 8;

class AgentClient {
 public:
  explicit AgentClient(AgentEnvironment environment);
  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;
  ~AgentClient();

  // The launcher of every agent turn: waits at the gate, takes the request's
  // concurrency lease, runs the turn and gives both back. No time limit.
  asio::awaitable<Result<CodexTurnOutcome>> submit(AgentTurnRequest request, EventSink sink,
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
  asio::awaitable<Result<CodexTurnOutcome>> run_codex_turn(const AgentTurnRequest& request,
                                                           const std::optional<ConcurrencyLease>& lease,
                                                           const EventSink& sink,
                                                           const ChildStartedCallback& child_started,
                                                           CancelReceiver& cancel);

  AgentEnvironment environment_;
  base::Semaphore gate_;
  CodexAppServerState state_;
  TurnSkillDirs skill_dirs_;
  ArkProxySlot ark_proxy_;
  base::AsioSleeper real_sleeper_;
};

}  // namespace mirevak::agent
