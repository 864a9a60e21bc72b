#pragma once
// "settings.json" and the in-memory copy of it.
//
// The file is read on first use and again whenever it changed since (another
// process saved it). Readers copy the record under a shared lock; a save
// writes the file and then swaps the cached record under the exclusive lock.
// Saves are serialised in the process by a second lock, and across processes
// by a lock file beside the settings, held around the whole read-change-write
// with the file read afresh inside it: overlapping saves, here or in another
// process, neither lose an update nor leave the file and the cache
// disagreeing. A file that exists but cannot be read loads as the defaults;
// before the first save replaces it, it is kept as
// "settings.json.unreadable-<local time>" and a warning names that copy.

#include <sys/types.h>
#include <filesystem>
#include <functional>

#include <ctime>
#include <mutex>
#include <optional>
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

  // A copy of the current settings. Never fails: a missing file gives the
  // defaults silently, an unreadable or unparsable one the defaults after a
  // warning.
  records::AppSettings load();

  // load() for the page: the copy is remembered as what the page was given.
  records::AppSettings load_for_page();

  // Saves a whole record: `mirevakApiKey` and `appLogDir` are dropped, the
  // file is replaced atomically (mode 0600), then the cache. Only the
  // members that differ from what the caller was given (the record of the
  // last load_for_page, else the cached one, as `shown` turns it into what
  // the caller saw) are taken from `settings`; the others keep what the file holds now, so a change
  // another process saved meanwhile stays. On failure the cache and the file
  // keep their previous value.
  Status write(const records::AppSettings& settings,
               const std::function<records::AppSettings(records::AppSettings)>& shown = {});

  // Changes the current settings and saves them, all under the save lock, so
  // that a concurrent save cannot slip in between the read and the write.
  // The program's own change (a workspace move) is not what the page was
  // given: a save of a record read before it keeps it.
  Status update(const std::function<void(records::AppSettings&)>& change);

 private:
  // What tells one version of the file from another.
  struct Stamp {
    dev_t device;
    ino_t inode;
    off_t size;
    std::time_t seconds;
    long nanoseconds;
    bool operator==(const Stamp&) const = default;
  };
  std::optional<Stamp> stamp() const;
  void refresh();
  // Who saves: what the page saved is what it has from then on; what the
  // program changed itself, the page was never given.
  enum class Saver { Page, Program };
  Status save_locked(records::AppSettings settings, Saver saver);

  std::filesystem::path file_;
  std::shared_mutex cache_mutex_;  // guards the members below it
  std::mutex read_mutex_;          // one read of the file at a time
  std::mutex save_mutex_;          // one save at a time, from read to cache swap
  records::AppSettings cached_;
  std::optional<records::AppSettings> given_;  // what the page was last given
  bool loaded_ = false;
  bool unreadable_ = false;          // the file exists but did not read
  std::optional<Stamp> read_stamp_;  // the file that cached_ came from
};

// The process-wide store on settings_file_path(), created on first use.
SettingsStore& settings_cache();

// settings_cache().load().
records::AppSettings load_settings();

}  // namespace mirevak::app
