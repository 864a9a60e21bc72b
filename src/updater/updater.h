#pragma once
// The application's self-update: checks the release manifest at the
// configured endpoint, and downloads, verifies and installs the package of
// a newer version, reporting the download's progress as it goes. Nothing is
// installed without a valid signature by the configured key, and a failed
// install leaves the installed version as it was.
//
// Both operations block (network and files): call them from the blocking
// pool.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "updater/release_manifest.h"

namespace mirevak::updater {

struct UpdaterConfig {
  std::string endpoint;  // the release manifest's address
  std::string pubkey;    // Base64 text of a minisign public-key file
  std::string current_version;
  std::filesystem::path install_path;  // the executable an update replaces
  std::string target = std::string(kUpdateTarget);
};

// The configuration from the updater's plugin settings ({"endpoints": [...],
// "pubkey": ...}). For tests and local trials MIREVAK_UPDATE_ENDPOINT and
// MIREVAK_UPDATE_PUBKEY, when set and not empty, replace the two.
UpdaterConfig updater_config_from(const Json& settings, std::string current_version,
                                  std::filesystem::path install_path);

// The largest release manifest read, and the largest package written.
inline constexpr std::size_t kManifestBodyLimit = std::size_t{1} << 20;
inline constexpr std::uint64_t kPackageSizeLimit = std::uint64_t{1} << 30;

// One progress message of a download: {"event": "Started", "data":
// {"contentLength": n|null}}, {"event": "Progress", "data": {"chunkLength":
// n}} or {"event": "Finished"}.
using ProgressSink = std::function<void(const Json& message)>;

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  // Null when the endpoint offers nothing newer (status 204, or a version
  // not above the running one); otherwise {"rid", "currentVersion",
  // "version", "date", "body", "rawJson"}, rid naming the update for
  // download_and_install.
  Result<Json> check(std::chrono::milliseconds timeout);

  // Downloads the update found under rid (the check's time-out limits the
  // connection and any stall), verifies its signature and installs it.
  Status download_and_install(std::int64_t rid, const ProgressSink& progress);

  // Ends running transfers at once (they fail); for the application's exit.
  void stop() { stop_.request_stop(); }

  const UpdaterConfig& config() const { return config_; }

 private:
  struct Found {
    ReleasePackage package;
    std::chrono::milliseconds timeout;
  };

  UpdaterConfig config_;
  std::stop_source stop_;
  std::mutex mutex_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Found> found_;
};

}  // namespace mirevak::updater
