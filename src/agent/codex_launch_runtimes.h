#pragma once
// What every Codex app-server launch needs before it starts: the runtimes
// (looked up, and installed where the installer has not confirmed the copy
// found), the child's environment inputs built from them, and the start
// itself with its missing-runtime text.

#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "agent/agent_environment.h"
#include "agent/child_env.h"
#include "agent/skills.h"
#include "base/error.h"
#include "platform/child_process.h"

namespace mirevak::agent {

struct CodexLaunchRuntimes {
  fs::path codex;
  fs::path ffmpeg_dir;
  fs::path node_dir;
  // The installs' failures, which the launch reports but outlives.
  std::optional<std::string> codex_bootstrap_error;
  std::optional<std::string> ffmpeg_bootstrap_error;
};

// The runtimes as the port's lookups find them in place, and the three
// lookups as jobs that fill them in (run side by side, with other reads).
// The port must outlive it.
struct RuntimeLookups {
  struct Found {
    std::optional<fs::path> codex;
    std::optional<fs::path> ffmpeg_dir;
    std::optional<fs::path> node_dir;
  };
  explicit RuntimeLookups(const RuntimePort& port);
  RuntimeLookups(const RuntimeLookups&) = delete;
  RuntimeLookups& operator=(const RuntimeLookups&) = delete;

  Found found;
  std::function<void()> codex;
  std::function<void()> ffmpeg;
  std::function<void()> node;
};

// From lookups already run: installs Codex and FFmpeg unless the installer
// confirmed the copy found (a runtime installed now is looked up again),
// then requires Codex, FFmpeg and Node in that order; a missing one fails
// with its text.
asio::awaitable<Result<CodexLaunchRuntimes>> require_codex_launch_runtimes(const AgentEnvironment& env,
                                                                           RuntimeLookups& lookups);
// The same with its own lookups.
asio::awaitable<Result<CodexLaunchRuntimes>> require_codex_launch_runtimes(const AgentEnvironment& env);

// The environment inputs of an app-server child in `home` (no lease).
ChildEnvInput codex_child_env_input(const AgentEnvironment& env, const CodexHome& home,
                                    const CodexLaunchRuntimes& runtimes, const std::optional<fs::path>& agent_skills,
                                    bool english);

// Starts the child through `off_workers` (a start may wait a moment for a
// program that is still busy being written; none starts it in place); a
// failure names the Codex program and what it lacks, or the missing working
// folder.
asio::awaitable<Result<platform::SpawnedChild>> start_codex_app_server(const platform::ChildSpec& launch,
                                                                       const CodexLaunchRuntimes& runtimes,
                                                                       const BlockingRunner& off_workers);

}  // namespace mirevak::agent
