#pragma once
// "settings.json" and the one in-memory copy of it.
//
// The file is read once per store, on first use. Readers copy the record
// under a shared lock; a save writes the file and then swaps the cached
// record under the exclusive lock, so no reader ever waits for file I/O.
// Saves are serialised by a second lock held around the whole
// read-change-write, so overlapping saves neither lose an update nor leave
// the file and the cache disagreeing.

#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "base/error.h"
#include "records/settings_records.h"

namespace mirevak::app {

inline constexpr const char* kSettingsLogTarget = "mirevak_vorn_lib::settings";

// resolve_app_data_dir() / "settings.json".
std::filesystem::path settings_file_path();

class SettingsStore {
 public:
  explicit SettingsStore(std::filesystem::path file);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // A copy of the cached settings. Never fails: a missing or unreadable
  // file gives the defaults silently, an unparsable one the defaults after a
  // warning.
  records::AppSettings load();

  // Saves the whole record: `mirevakApiKey` and `appLogDir` are dropped, the
  // file is replaced atomically (mode 0600), then the cache. On failure the
  // cache and the file keep their previous value.
  Status write(records::AppSettings settings);

  // Changes the current settings and saves them, all under the save lock, so
  // that a concurrent save cannot slip in between the read and the write.
  Status update(const std::function<void(records::AppSettings&)>& change);

 private:
  void ensure_loaded();
  Status save_locked(records::AppSettings settings);

  std::filesystem::path file_;
  std::once_flag loaded_;
  std::shared_mutex cache_mutex_;  // guards cached_
  std::mutex save_mutex_;          // one save at a time, from read to cache swap
  records::AppSettings cached_;
};

// The process-wide store on settings_file_path(), created on first use.
SettingsStore& settings_cache();

// settings_cache().load() and settings_cache().write(settings).
records::AppSettings load_settings();
Status write_settings_file(records::AppSettings settings);

}  // namespace mirevak::app
