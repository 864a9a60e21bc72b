#pragma once
// What a turn reads and makes before its agent starts: the thread binding
// (with the recovery context it may need), the agent's home and the turn's
// skills copy, the project's skills and context, the member key, the
// agent's cgroup leaf and the runtimes as found in place. None depends on
// another, so they run side by side, off the task workers; the caller
// looks at the outcomes in the order a failure is reported.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/agent_environment.h"
#include "agent/agent_types.h"
#include "agent/codex_launch_runtimes.h"
#include "agent/skills.h"
#include "agent/thread_binding.h"
#include "base/error.h"
#include "platform/cgroup_leaf.h"

namespace mirevak::agent {

struct TurnPreparationInput {
  const AgentTurnRequest& request;
  std::string content;  // trimmed
  std::optional<std::string> conversation_id;
  std::optional<std::string> model_metadata;
  bool english = false;
};

// The outcomes. The turn's skills copy is removed with this record unless
// the caller takes it (keep_skills_dir).
class TurnPreparation {
 public:
  TurnPreparation(const AgentEnvironment& env, TurnSkillDirs& skill_dirs);
  TurnPreparation(const TurnPreparation&) = delete;
  TurnPreparation& operator=(const TurnPreparation&) = delete;
  ~TurnPreparation();

  asio::awaitable<void> run(const TurnPreparationInput& input);

  // The skills copy's folder, now the caller's to remove.
  std::optional<fs::path> keep_skills_dir();

  Result<ThreadBinding> binding = ThreadBinding{};
  Result<std::optional<std::string>> recovery_context = std::nullopt;
  Result<CodexHome> home = CodexHome{};
  Result<std::optional<SkillsRunDir>> skills_dir = std::nullopt;
  std::vector<std::string> skills_status;  // the skills copy's status codes, to be told
  std::vector<records::CodexSkillReference> selected_skills;
  std::optional<fs::path> agent_skills;
  std::optional<std::string> project_context;
  Result<std::optional<std::string>> member_api_key = std::nullopt;
  std::shared_ptr<platform::CgroupLeaf> leaf;
  RuntimeLookups runtimes;

 private:
  const AgentEnvironment& env_;
  TurnSkillDirs& skill_dirs_;
  bool skills_dir_kept_ = false;
};

}  // namespace mirevak::agent
