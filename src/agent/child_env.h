#pragma once
// The environment of the Codex child: its isolated folders, the interface
// language, where the login and the runtimes are, and the turn's
// concurrency lease. The child otherwise inherits the application's own
// environment.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_environment.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct ChildEnvInput {
  fs::path codex_home;
  fs::path isolated_home;
  fs::path app_config_dir;
  fs::path auth_state_path;
  std::optional<fs::path> codex_dir;
  std::optional<fs::path> ffmpeg_dir;
  std::optional<fs::path> node_dir;
  std::optional<fs::path> agent_skills_dir;
  std::optional<std::string> codex_bootstrap_error;
  std::optional<std::string> ffmpeg_bootstrap_error;
  std::optional<ConcurrencyLease> lease;
  bool english = false;
  // The runtime folders to put on PATH for the Codex folder.
  std::vector<fs::path> codex_search_dirs;
  // The application's own PATH.
  std::optional<std::string> inherited_path;
};

// The ordered (name, value) pairs; a later pair with the same name wins.
EnvPairs build_codex_child_env(const ChildEnvInput& input);

// The credentials set before the environment list: the model key, the
// member's API key and token.
EnvPairs codex_child_credentials(const std::optional<records::CodexSelectedModelConfig>& config,
                                 const std::optional<std::string>& member_api_key,
                                 const std::optional<std::string>& member_token);

}  // namespace mirevak::agent
