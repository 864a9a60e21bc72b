#pragma once
// The agent's folders: its isolated Codex data folder and home below the
// user's profile, and a private per-turn copy of the skills the application
// ships in its "agent-skills" resource folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::agent {

namespace fs = std::filesystem;

// A skill: a folder holding a regular file "SKILL.md".
struct AgentSkillEntry {
  std::string name;
  fs::path path;

  bool operator==(const AgentSkillEntry&) const = default;
};

// A folder that holds "SKILL.md" itself is one skill, "mirevak-agent";
// otherwise its non-hidden sub-folders with a "SKILL.md", sorted by name.
Result<std::vector<AgentSkillEntry>> list_agent_skills(const fs::path& folder);

// "<resource folder>/agent-skills" when it is a folder.
std::optional<fs::path> agent_skills_dir(const std::optional<fs::path>& resource_dir);

struct CodexHome {
  fs::path codex_dir;  // the child's CODEX_HOME
  fs::path home_dir;   // the child's HOME
};
// "<profile>/mirevakvorn/codex" and ".../codex-home", created when missing.
Result<CodexHome> prepare_codex_home(const std::optional<fs::path>& profile_dir);

// Copies a skill folder: "internal-design" entries and symbolic links are
// left out.
Status copy_skill_tree(const fs::path& source, const fs::path& target);

struct SkillsRunDir {
  fs::path dir;
  std::vector<AgentSkillEntry> skills;  // path: "<dir>/<name>/SKILL.md"
};

// The per-turn skills folders of this process that are still in use; a new
// turn removes only folders that no live turn owns.
class TurnSkillDirs {
 public:
  // Removes every per-turn folder under the skills root that is neither
  // held by a live turn of this process nor named after a running process.
  void clear_stale(const fs::path& codex_dir) const;

  // Makes the per-turn copy. None (after `status` is told the reason code)
  // when there is nothing to copy.
  Result<std::optional<SkillsRunDir>> prepare(const fs::path& codex_dir, const std::optional<fs::path>& resource_dir,
                                              std::int64_t now_millis,
                                              const std::function<void(std::string_view code)>& status);

  // Removes the folder and forgets it; failures are logged.
  void remove(const fs::path& dir);

  bool is_live(const fs::path& dir) const;

 private:
  mutable std::mutex mutex_;
  std::vector<fs::path> live_;
};

}  // namespace mirevak::agent
