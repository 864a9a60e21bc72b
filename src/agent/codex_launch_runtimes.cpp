#include "agent/codex_launch_runtimes.h"

#include <atomic>
#include <cstdlib>
#include <future>

#include "agent/agent_refusals.h"
#include "agent/launch_args.h"
#include "agent/log.h"

namespace mirevak::agent {

namespace {

asio::awaitable<std::optional<std::string>> bootstrap(
    const std::function<asio::awaitable<std::optional<std::string>>()>& install, const char* log_text) {
  if (!install) co_return std::nullopt;
  auto error = co_await install();
  if (error) agent_log()->warn(fmt::runtime(log_text), *error);
  co_return error;
}

}  // namespace

asio::awaitable<Result<CodexLaunchRuntimes>> require_codex_launch_runtimes(const AgentEnvironment& env) {
  CodexLaunchRuntimes found;
  found.codex_bootstrap_error =
      co_await bootstrap(env.runtimes.install_codex, "Codex runtime resource bootstrap failed: {}");
  found.ffmpeg_bootstrap_error =
      co_await bootstrap(env.runtimes.install_ffmpeg, "Codex FFmpeg resource bootstrap failed: {}");
  // The three lookups are independent. The process's first launch may have
  // to run the runtimes' probes, so its lookups run side by side; later ones
  // find the probes' answers kept (the same files) and take less time than
  // starting threads would, so they run in place. The failures still count
  // in this order.
  static std::atomic<bool> looked_up_before{false};
  const bool in_place = looked_up_before.exchange(true);
  auto look_up = [in_place](const std::function<std::optional<fs::path>()>& lookup) {
    return std::async(in_place ? std::launch::deferred : std::launch::async,
                      [&lookup]() -> std::optional<fs::path> { return lookup ? lookup() : std::nullopt; });
  };
  auto ffmpeg_lookup = look_up(env.runtimes.ffmpeg_bin_dir);
  auto node_lookup = look_up(env.runtimes.node_bin_dir);
  const auto codex = env.runtimes.codex_executable ? env.runtimes.codex_executable() : std::nullopt;
  const auto ffmpeg_dir = ffmpeg_lookup.get();
  const auto node_dir = node_lookup.get();
  if (!codex) co_return fail(AppError::message(std::string(kNoCodexRuntimeText)));
  found.codex = *codex;
  if (!ffmpeg_dir) co_return fail(AppError::message(std::string(kNoFfmpegRuntimeText)));
  found.ffmpeg_dir = *ffmpeg_dir;
  agent_log()->warn("[codex-diagnostic] starting Codex app-server command={}", codex->string());
  if (!node_dir) co_return fail(AppError::message(std::string(kNoNodeRuntimeText)));
  found.node_dir = *node_dir;
  co_return found;
}

ChildEnvInput codex_child_env_input(const AgentEnvironment& env, const CodexHome& home,
                                    const CodexLaunchRuntimes& runtimes, const std::optional<fs::path>& agent_skills,
                                    bool english) {
  const fs::path codex_dir = runtimes.codex.parent_path();
  ChildEnvInput input;
  input.codex_home = home.codex_dir;
  input.isolated_home = home.home_dir;
  input.app_config_dir = env.config_dir;
  input.auth_state_path =
      env.login.auth_state_path ? env.login.auth_state_path() : env.config_dir / "mirevak_auth.json";
  input.codex_dir = codex_dir;
  input.ffmpeg_dir = runtimes.ffmpeg_dir;
  input.node_dir = runtimes.node_dir;
  input.agent_skills_dir = agent_skills;
  input.codex_bootstrap_error = runtimes.codex_bootstrap_error;
  input.ffmpeg_bootstrap_error = runtimes.ffmpeg_bootstrap_error;
  input.english = english;
  input.codex_search_dirs =
      env.runtimes.search_path_dirs ? env.runtimes.search_path_dirs(codex_dir) : default_search_path_dirs(codex_dir);
  if (const char* path = std::getenv("PATH")) input.inherited_path = std::string(path);
  return input;
}

Result<platform::SpawnedChild> spawn_codex_app_server(const platform::ChildSpec& launch,
                                                      const CodexLaunchRuntimes& runtimes) {
  // The agent ends with the program, also when the program is killed; its
  // descendants end with its cgroup leaf, which it has wherever the machine
  // gives this program a cgroup folder (without a leaf there, it does not
  // start).
  platform::ChildSpec agent = launch;
  agent.end_with_parent = true;
  agent.own_cgroup = true;
  auto spawned = platform::spawn_child(agent);
  if (!spawned && spawned.error().no_leaf) return fail(AppError::message(std::string(kNoAgentLeafText)));
  if (!spawned) {
    return fail(AppError::message(codex_executable_missing_error(
        spawned.error().not_found(), spawned.error().text, runtimes.codex.string(), runtimes.codex_bootstrap_error)));
  }
  return *spawned;
}

}  // namespace mirevak::agent
