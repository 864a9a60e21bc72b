/*
 * Builds the name and value pairs that the Codex child gets on top of the inherited environment.
 * build_codex_child_env works from its input alone, apart from one look at the disk for the core
 * skills folder, and leaves out variables whose optional value is missing. codex_child_credentials
 * yields a separate list that is applied first. Order matters, since a later pair with the same
 * name wins.
 */
#include "agent/child_env.h"

#include "agent/launch_args.h"
#include "base/text.h"

namespace mirevak::agent {

// Only the path names are examined; nothing here checks that a folder exists.
// "/opt/standalone/bin" gives itself, "/opt/standalone" and "/opt", while "/opt/node" gives itself
// and "/opt/node/bin".
std::vector<fs::path> default_search_path_dirs(const fs::path& dir) {
  std::vector<fs::path> dirs{dir};
  if (dir.filename() == "bin") {
    const fs::path parent = dir.parent_path();
    dirs.push_back(parent);
    if (parent.filename() == "standalone") dirs.push_back(parent.parent_path());
  } else {
    dirs.push_back(dir / "bin");
  }
  return dirs;
}

EnvPairs build_codex_child_env(const ChildEnvInput& input) {
  EnvPairs env;
  env.emplace_back("CODEX_HOME", input.codex_home.string());
  env.emplace_back("HOME", input.isolated_home.string());
  env.emplace_back("MIREVAK_UI_LANGUAGE", input.english ? "en-US" : "zh-CN");
  env.emplace_back("MIREVAK_APP_CONFIG_DIR", input.app_config_dir.string());
  env.emplace_back("MIREVAK_AUTH_STATE_PATH", input.auth_state_path.string());
  env.emplace_back("MIREVAK_EXPECTED_REGION", std::string(kReleaseRegion));
  env.emplace_back("PYTHONUTF8", "1");
  env.emplace_back("PYTHONIOENCODING", "utf-8");
  if (input.codex_dir) env.emplace_back("MIREVAK_CODEX_DIR", input.codex_dir->string());
  if (input.ffmpeg_dir) env.emplace_back("MIREVAK_FFMPEG_DIR", input.ffmpeg_dir->string());
  if (input.node_dir) env.emplace_back("MIREVAK_NODE_DIR", input.node_dir->string());
  if (input.agent_skills_dir) {
    env.emplace_back("MIREVAK_AGENT_SKILLS_DIR", input.agent_skills_dir->string());
    // With an error_code, a failed check counts as no folder instead of throwing.
    std::error_code ec;
    const fs::path core = *input.agent_skills_dir / "mirevak-core";
    if (fs::is_directory(core, ec)) env.emplace_back("MIREVAK_CORE_DIR", core.string());
  }
  // With no runtime folder known, PATH is left out and the child keeps the inherited one.
  // Otherwise the runtime folders go in front, so their programs are found before those of the
  // inherited PATH.
  if (input.codex_dir || input.ffmpeg_dir || input.node_dir) {
    std::vector<std::string> parts;
    if (input.codex_dir) {
      for (const auto& dir : input.codex_search_dirs) parts.push_back(dir.string());
    }
    if (input.ffmpeg_dir) parts.push_back(input.ffmpeg_dir->string());
    if (input.node_dir) parts.push_back(input.node_dir->string());
    if (input.inherited_path) {
      std::string_view rest = *input.inherited_path;
      while (true) {
        const auto colon = rest.find(':');
        // Empty entries are kept: "/usr/bin::/bin" gives "/usr/bin", "" and "/bin", which join
        // back to the same text. When no colon is left, substr takes the whole rest and the loop
        // ends.
        parts.emplace_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) joined += ':';
      joined += parts[i];
    }
    env.emplace_back("PATH", base::lossy_utf8(joined));
  }
  if (input.codex_bootstrap_error) env.emplace_back("MIREVAK_CODEX_BOOTSTRAP_ERROR", *input.codex_bootstrap_error);
  if (input.ffmpeg_bootstrap_error) env.emplace_back("MIREVAK_FFMPEG_BOOTSTRAP_ERROR", *input.ffmpeg_bootstrap_error);
  if (input.lease) {
    env.emplace_back("MIREVAK_GLOBAL_CONCURRENCY_DIR", input.lease->dir.string());
    env.emplace_back("MIREVAK_GLOBAL_CONCURRENCY_LIMIT", "50");
    env.emplace_back("MIREVAK_GLOBAL_CONCURRENCY_OWNER", input.lease->owner);
  }
  return env;
}

EnvPairs codex_child_credentials(const std::optional<records::CodexSelectedModelConfig>& config,
                                 const std::optional<std::string>& member_api_key,
                                 const std::optional<std::string>& member_token) {
  EnvPairs env;
  if (config && !config->apiKey.empty()) env.emplace_back(kModelApiKeyEnv, config->apiKey);
  // Appended after the configured key under the same name, so for a gateway provider the member's
  // key takes over.
  if (member_api_key && config && is_gateway_model_provider(*config))
    env.emplace_back(kModelApiKeyEnv, *member_api_key);
  if (member_api_key) env.emplace_back("MIREVAK_API_KEY", *member_api_key);
  if (member_token) {
    env.emplace_back("MIREVAK_MEMBER_TOKEN", *member_token);
    env.emplace_back("MIREVAK_AUTH_TOKEN", *member_token);
  }
  return env;
}

}  // namespace mirevak::agent
