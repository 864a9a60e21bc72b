/*
 * Resolves the Codex, FFmpeg and Node paths for a launch, turns them into the child's environment
 * inputs, and starts the child. Lookups run as jobs that write into one shared `found` record; an
 * install is followed by a repeat of its lookup, so the checks after it see the new path through
 * the same record. The lookups must have run before the paths are required, and the paths must be
 * complete before the environment is built. Install failures travel along as text, while a missing
 * path or a failed start ends the launch.
 */
#include "agent/codex_launch_runtimes.h"

#include <cstdlib>

#include "agent/agent_refusals.h"
#include "agent/blocking_jobs.h"
#include "agent/launch_args.h"
#include "agent/log.h"

namespace mirevak::agent {

namespace {

// The references must stay valid while the install is suspended, so await the result at once, as
// the caller here does. An unset installer counts as no failure.
asio::awaitable<std::optional<std::string>> bootstrap(
    const std::function<asio::awaitable<std::optional<std::string>>()>& install, const char* log_text) {
  if (!install) co_return std::nullopt;
  auto error = co_await install();
  // The log text arrives as a variable, so fmt needs `runtime` to accept it; it should hold one
  // `{}` for the error.
  if (error) agent_log()->warn(fmt::runtime(log_text), *error);
  co_return error;
}

// The job keeps references to both arguments, so the port's function and the target must outlive
// it. Each run overwrites the target, also with nothing, so an earlier path does not survive a
// lookup that now fails.
std::function<void()> look_up(const std::function<std::optional<fs::path>()>& lookup, std::optional<fs::path>& into) {
  return [&lookup, &into] { into = lookup ? lookup() : std::nullopt; };
}

// A runtime the lookup found is used as it is where the installer already
// confirmed it; otherwise the install runs (it may do nothing) and the
// runtime is looked up again.
asio::awaitable<std::optional<std::string>> install_unless_confirmed(
    const AgentEnvironment& env, const std::function<asio::awaitable<std::optional<std::string>>()>& install,
    const std::function<bool()>& confirmed, std::function<void()>& lookup, const std::optional<fs::path>& found,
    const char* log_text) {
  // `found` is a reference to the field that `lookup` rewrites. A copy with no `confirmed`
  // function counts as unconfirmed and goes on to the install.
  if (found && confirmed && confirmed()) co_return std::nullopt;
  if (!install) co_return std::nullopt;
  auto error = co_await bootstrap(install, log_text);
  // The lookup is repeated even when the install failed: a copy already in place is then still
  // found, and the error is only handed on beside it.
  co_await run_side_by_side(env.run_blocking, lookup);
  co_return error;
}

}  // namespace

// Nothing is looked up yet; this only builds the jobs. They point into this object's own `found`,
// which is why it cannot be copied.
RuntimeLookups::RuntimeLookups(const RuntimePort& port)
    : codex(look_up(port.codex_executable, found.codex)),
      ffmpeg(look_up(port.ffmpeg_bin_dir, found.ffmpeg_dir)),
      node(look_up(port.node_bin_dir, found.node_dir)) {}

asio::awaitable<Result<CodexLaunchRuntimes>> require_codex_launch_runtimes(const AgentEnvironment& env,
                                                                           RuntimeLookups& lookups) {
  const auto& port = env.runtimes;
  const auto& found = lookups.found;
  CodexLaunchRuntimes required;
  // The installs run one after the other, and both are tried before any path is checked.
  required.codex_bootstrap_error =
      co_await install_unless_confirmed(env, port.install_codex, port.codex_confirmed, lookups.codex, found.codex,
                                        "Codex runtime resource bootstrap failed: {}");
  required.ffmpeg_bootstrap_error =
      co_await install_unless_confirmed(env, port.install_ffmpeg, port.ffmpeg_confirmed, lookups.ffmpeg,
                                        found.ffmpeg_dir, "Codex FFmpeg resource bootstrap failed: {}");
  if (!found.codex) co_return fail(AppError::message(std::string(kNoCodexRuntimeText)));
  required.codex = *found.codex;
  if (!found.ffmpeg_dir) co_return fail(AppError::message(std::string(kNoFfmpegRuntimeText)));
  required.ffmpeg_dir = *found.ffmpeg_dir;
  agent_log()->warn("[codex-diagnostic] starting Codex app-server command={}", found.codex->string());
  // Node has no install step here, so its path is whatever the earlier lookup found.
  if (!found.node_dir) co_return fail(AppError::message(std::string(kNoNodeRuntimeText)));
  required.node_dir = *found.node_dir;
  co_return required;
}

asio::awaitable<Result<CodexLaunchRuntimes>> require_codex_launch_runtimes(const AgentEnvironment& env) {
  RuntimeLookups lookups(env.runtimes);
  // Each job writes a field of its own, so the three can run at the same time without a lock.
  co_await run_side_by_side(env.run_blocking, lookups.codex, lookups.ffmpeg, lookups.node);
  // Awaited here rather than returned as an awaitable, because the callee holds a reference to the
  // local `lookups`.
  co_return co_await require_codex_launch_runtimes(env, lookups);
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
  // `getenv` gives null when PATH is not set, and building a string from null is undefined; the
  // input then keeps its default.
  if (const char* path = std::getenv("PATH")) input.inherited_path = std::string(path);
  return input;
}

asio::awaitable<Result<platform::SpawnedChild>> start_codex_app_server(const platform::ChildSpec& launch,
                                                                       const CodexLaunchRuntimes& runtimes,
                                                                       const BlockingRunner& off_workers) {
  // The agent ends with the program, also when the program is killed; its
  // descendants end with its cgroup leaf, which it has wherever the machine
  // gives this program a cgroup folder (without a leaf there, it does not
  // start). Started from the blocking pool, whose threads live as long as
  // the program.
  platform::ChildSpec agent = launch;
  agent.end_with_spawning_thread = true;
  agent.own_cgroup = true;
  // Begins as an error, so there is a value to assign to before the job has run. The job writes to
  // this local by reference, hence the wait before it is read.
  tl::expected<platform::SpawnedChild, platform::SpawnError> spawned = tl::unexpected(platform::SpawnError{});
  std::function<void()> start = [&] { spawned = platform::spawn_child(agent); };
  co_await run_side_by_side(off_workers, start);
  if (!spawned && spawned.error().no_leaf) co_return fail(AppError::message(std::string(kNoAgentLeafText)));
  if (!spawned && spawned.error().working_folder_missing) {
    co_return fail(AppError::message(
        fmt::format("{}: {} `{}`", kLaunchFailedText, kNoWorkingFolderText, launch.cwd.value_or(fs::path()).string())));
  }
  // The two causes with texts of their own are handled above; what remains is described with the
  // program's path and any earlier install failure.
  if (!spawned) {
    co_return fail(AppError::message(codex_executable_missing_error(
        spawned.error().not_found(), spawned.error().text, runtimes.codex.string(), runtimes.codex_bootstrap_error)));
  }
  co_return std::move(*spawned);
}

}  // namespace mirevak::agent
