#pragma once
// Bringing the application's own copy of a runtime up to the version the
// resource manifest names, or confirming that the copy in place is current.
// Versions are installed side by side: a new version gets a new folder
// beside the old ones, prepared in staging folders and moved into place by
// one rename, and the install folder's version file is switched to it; an
// installed folder is never overwritten.
//
// On this platform a runtime the user installed (found on the runtime
// search path) counts as present: when the manifest cannot be had, or names
// no package of the runtime, the installer is content with it.

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/async_mutex.h"
#include "base/async/runtime.h"
#include "base/error.h"
#include "platform/http_child.h"
#include "runtimes/manifest.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

// The whole procedure for one runtime after the manifest fetch, whose
// outcome it is given; blocks (network, files, probes). The caller holds
// the runtime's install lock.
Status install_runtime_now(RuntimeKind kind, const fs::path& tools_dir, const Result<FetchedManifest>& fetched,
                           const std::stop_token& stop = {});

// One manifest fetch for the installs of one repair or one start-up run:
// the first install that needs it fetches it, the others take its outcome,
// a failure included. A storage that does not answer then holds a repair
// up once, not once per runtime.
class SharedManifest {
 public:
  // The manifest from `url`, fetched from a child running `request_program`
  // (fetch_resource_manifest) on the network pool at the first call.
  asio::awaitable<Result<FetchedManifest>> get(base::Runtime& runtime, std::string url, fs::path request_program);

 private:
  base::AsyncMutex mutex_;
  std::optional<Result<FetchedManifest>> fetched_;
};

// The install operations with one lock per runtime, so that two installs of
// the same runtime never overlap (a second one waits, then usually finds
// the runtime current). Destroy it before the Runtime.
class RuntimeInstaller {
 public:
  // `request_program` is the program file that sends the manifest request
  // (the running program's own by default; tests name the built program).
  RuntimeInstaller(base::Runtime& runtime, fs::path tools_dir, fs::path request_program = platform::kOwnProgramFile);
  RuntimeInstaller(const RuntimeInstaller&) = delete;
  RuntimeInstaller& operator=(const RuntimeInstaller&) = delete;

  // Success, or the failure's message text. The manifest address is read
  // afresh for each fetch (resource_manifest_url); installs that share
  // `manifest` share its one fetch, a call without one fetches its own.
  asio::awaitable<Status> install(RuntimeKind kind, std::shared_ptr<SharedManifest> manifest = nullptr);
  asio::awaitable<Status> install_node_runtime() { return install(RuntimeKind::Node); }
  asio::awaitable<Status> install_codex_runtime() { return install(RuntimeKind::Codex); }
  asio::awaitable<Status> install_ffmpeg_runtime() { return install(RuntimeKind::Ffmpeg); }

  // What an agent launch needs: once an install of the runtime has
  // succeeded in this process, a usable copy still in place is enough (no
  // manifest is fetched again); otherwise install(). An install under way
  // is waited for.
  asio::awaitable<Status> ensure(RuntimeKind kind);
  asio::awaitable<Status> ensure_codex_runtime() { return ensure(RuntimeKind::Codex); }
  asio::awaitable<Status> ensure_ffmpeg_runtime() { return ensure(RuntimeKind::Ffmpeg); }
  // Whether ensure() would take a usable copy as it is: an install of the
  // runtime succeeded in this process and none is under way.
  bool confirmed(RuntimeKind kind) const;

  // Ends the network transfers of running installs at once (they fail), so
  // that closing the application never waits for a download.
  void stop() { stop_.request_stop(); }

  const fs::path& tools_dir() const { return tools_dir_; }
  base::Runtime& runtime() { return runtime_; }

 private:
  base::Runtime& runtime_;
  fs::path tools_dir_;
  fs::path request_program_;
  std::array<base::AsyncMutex, 3> locks_;
  std::array<std::atomic<bool>, 3> installed_{};
  std::stop_source stop_;
};

}  // namespace mirevak::runtimes
