#pragma once
// What the agent client takes from the rest of the application, as small
// ports: the runtimes it launches, the saved login, the cross-process
// concurrency lease, the page's event channel and the folders it works in.
// The setup step wires the real ones; tests pass fakes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/timer.h"
#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

namespace fs = std::filesystem;

// Runs a blocking job away from the task workers and resumes when it ends.
using BlockingRunner = std::function<asio::awaitable<void>(std::function<void()>)>;

// The downloaded runtimes: lookups (looking at the folders at every call)
// and installs. The lookups are called from several threads at once.
struct RuntimePort {
  std::function<std::optional<fs::path>()> codex_executable;
  std::function<std::optional<fs::path>()> ffmpeg_bin_dir;
  std::function<std::optional<fs::path>()> node_bin_dir;
  // The folders of a runtime to put on PATH; none given: the folder itself
  // and its "bin" sub-folder (or, for a "bin" folder, its parent too).
  std::function<std::vector<fs::path>(const fs::path& dir)> search_path_dirs;
  // Installs when needed (a copy this process already installed or
  // confirmed is not checked against the manifest again); the failure
  // text, or nothing on success.
  std::function<asio::awaitable<std::optional<std::string>>()> install_codex;
  std::function<asio::awaitable<std::optional<std::string>>()> install_ffmpeg;
  // Whether an install of the runtime succeeded in this process and none is
  // under way: a copy the lookup finds is then used without the install's
  // call. Unset: never.
  std::function<bool()> codex_confirmed;
  std::function<bool()> ffmpeg_confirmed;
  // "<executable> --version" as the version token, for the log only.
  std::function<std::optional<std::string>(const fs::path& executable)> read_version;
};

// The saved login, read afresh at every call.
struct LoginPort {
  std::function<Result<std::optional<std::string>>()> stored_api_key;
  std::function<Result<std::optional<std::string>>()> valid_member_token;
  std::function<fs::path()> auth_state_path;
};

// One request's cross-process concurrency lease.
struct ConcurrencyLease {
  fs::path dir;  // exported to the child
  std::string owner;
};

struct ConcurrencyPort {
  std::function<Result<ConcurrencyLease>()> acquire;
  std::function<void(const ConcurrencyLease&)> release;
};

// What the project context of a turn is built from.
struct ProjectContextInput {
  fs::path cwd;
  std::optional<std::string> workflow_skill_path;
  std::optional<fs::path> agent_skills_dir;
  bool english = false;
};

struct AgentEnvironment {
  fs::path config_dir;                   // the application data folder
  std::optional<fs::path> resource_dir;  // holds "agent-skills"; none: cannot be resolved
  std::optional<fs::path> profile_dir;   // holds "mirevakvorn/codex" and "mirevakvorn/codex-home"
  std::string app_version;
  fs::path app_executable;  // for the version probe's log line

  RuntimePort runtimes;
  LoginPort login;
  ConcurrencyPort concurrency;
  // Sends a page event to every window.
  std::function<void(std::string_view event, const Json& payload)> emit;
  // The project context text of a turn; none leaves it out.
  std::function<std::optional<std::string>(const ProjectContextInput&)> project_context;
  // The API key saved with the user's own model of the choice's provider,
  // model name and base address; none when no such model is saved.
  std::function<std::optional<std::string>(const records::CodexSelectedModelConfig&)> custom_model_api_key;
  // The turn's selected skills fitted to its project's workflow; unset
  // keeps the selection as the page sent it.
  std::function<std::vector<records::CodexSkillReference>(const ProjectContextInput&,
                                                          std::vector<records::CodexSkillReference>)>
      project_skills;
  const base::Clock* clock = &base::system_clock();
  // The start-up deadlines' timer; none: real time.
  base::Sleeper* sleeper = nullptr;
  // Runs a blocking job (a turn's reads and folders, the waits for an
  // agent's end) on the blocking pool; unset: in place.
  BlockingRunner run_blocking;
};

// The search folders of a runtime folder: the folder itself, then its
// "bin" sub-folder, or, for a folder named "bin", its parent and, under a
// "standalone" parent, the grandparent.
std::vector<fs::path> default_search_path_dirs(const fs::path& dir);

}  // namespace mirevak::agent
