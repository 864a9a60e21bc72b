#include "app/configuration/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/configuration/config_dir.h"
#include "app/diagnostics/logging.h"
#include "base/file_lock.h"
#include "base/fs.h"
#include "base/text.h"
#include "records/record.h"

namespace mirevak::app {

namespace fs = std::filesystem;
using records::AppSettings;

namespace {

// What a read of the file found: the record, and whether the file exists
// but could not be read as settings.
struct ReadOutcome {
  AppSettings settings;
  bool unreadable = false;
};

ReadOutcome read_settings_file(const fs::path& file) {
  auto text = base::read_state_file(file);
  if (!text) {
    struct stat st {};
    // Not there yet (first start): the defaults, quietly.
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return {};
    logger(kSettingsLogTarget)
        ->warn("读取设置文件失败，将使用默认设置。路径: {}, 错误: {}", file.string(), text.error().display());
    return {AppSettings{}, true};
  }
  if (!base::is_valid_utf8(*text)) {
    logger(kSettingsLogTarget)
        ->warn("解析设置文件失败，将使用默认设置。路径: {}, 错误: {}", file.string(),
               "stream did not contain valid UTF-8");
    return {AppSettings{}, true};
  }
  auto parsed = records::from_text<AppSettings>(*text);
  if (!parsed) {
    logger(kSettingsLogTarget)
        ->warn("解析设置文件失败，将使用默认设置。路径: {}, 错误: {}", file.string(), parsed.error().text());
    return {AppSettings{}, true};
  }
  return {std::move(*parsed), false};
}

// The first save after an unreadable file was found would replace the
// user's projects, workspace folder and device token with defaults; the
// file is kept beside it first.
void keep_unreadable_file(const fs::path& file) {
  const auto stamp = base::format_local(base::system_clock().now(), "%Y%m%d-%H%M%S");
  const fs::path kept = file.string() + ".unreadable-" + (stamp ? *stamp : std::string("unknown"));
  if (::rename(file.c_str(), kept.c_str()) != 0) {
    logger(kSettingsLogTarget)
        ->warn("保留无法读取的设置文件失败。路径: {}, 错误: {}", file.string(), os_error_text(errno));
    return;
  }
  logger(kSettingsLogTarget)->warn("无法读取的设置文件已保留为: {}", kept.string());
}

// Members of `mine` that differ from `shown` (what this process last showed
// of the file), over those of `theirs` (the file as it is now). A member
// that `theirs` shows as `mine` holds it (`theirs_shown`: a value filled in
// on the way out, such as the effective workspace folder) is stored as
// given, so saving back what was shown pins it; one another process changed
// meanwhile shows otherwise and keeps its value.
AppSettings merge_changes(const AppSettings& shown, const AppSettings& mine, const AppSettings& theirs,
                          const AppSettings& theirs_shown) {
  const Json before = records::to_json(shown);
  const Json after = records::to_json(mine);
  const Json now_shown = records::to_json(theirs_shown);
  Json merged = records::to_json(theirs);
  for (const auto& [key, value] : after.items()) {
    const bool changed = !before.contains(key) || before[key] != value;
    const bool shown_as_given = now_shown.contains(key) && now_shown[key] == value;
    if (changed || shown_as_given) merged[key] = value;
  }
  for (const auto& [key, value] : before.items()) {
    if (!after.contains(key)) merged.erase(key);
  }
  if (auto read = records::from_value<AppSettings>(merged)) return std::move(*read);
  return mine;
}

}  // namespace

fs::path settings_file_path() { return resolve_app_data_dir() / kSettingsFileName; }

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {}

std::optional<SettingsStore::Stamp> SettingsStore::stamp() const {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void SettingsStore::refresh() {
  // Another process may have saved since: the file is read again whenever
  // it is no longer the one read last.
  const auto now = stamp();
  {
    std::shared_lock lock(cache_mutex_);
    if (loaded_ && now == read_stamp_) return;
  }
  std::lock_guard reading(read_mutex_);
  {
    std::shared_lock lock(cache_mutex_);
    if (loaded_ && now == read_stamp_) return;
  }
  ReadOutcome read = read_settings_file(file_);
  std::unique_lock lock(cache_mutex_);
  cached_ = std::move(read.settings);
  unreadable_ = read.unreadable;
  read_stamp_ = now;
  loaded_ = true;
}

AppSettings SettingsStore::load() {
  refresh();
  std::shared_lock lock(cache_mutex_);
  return cached_;
}

AppSettings SettingsStore::load_for_page() {
  refresh();
  std::unique_lock lock(cache_mutex_);
  given_ = cached_;
  return cached_;
}

Status SettingsStore::write(const AppSettings& settings, const std::function<AppSettings(AppSettings)>& shown) {
  std::lock_guard save(save_mutex_);
  AppSettings before;
  {
    // What the caller was given: not read again, or a change another
    // process made since would look like one the caller undid.
    std::shared_lock lock(cache_mutex_);
    before = given_ ? *given_ : cached_;
  }
  const auto file_lock = MV_TRY(base::FileLock::take(file_));
  AppSettings current = load();
  const AppSettings shown_before = shown ? shown(before) : before;
  const AppSettings shown_now = shown ? shown(current) : current;
  return save_locked(merge_changes(shown_before, settings, current, shown_now), Saver::Page);
}

Status SettingsStore::update(const std::function<void(AppSettings&)>& change) {
  std::lock_guard save(save_mutex_);
  const auto file_lock = MV_TRY(base::FileLock::take(file_));
  AppSettings settings = load();
  change(settings);
  return save_locked(std::move(settings), Saver::Program);
}

Status SettingsStore::save_locked(AppSettings settings, Saver saver) {
  // Neither is ever kept: the log folder is filled in on the way out, and
  // the old member key must not linger on disk.
  settings.mirevakApiKey.reset();
  settings.appLogDir.reset();

  bool unreadable = false;
  {
    std::shared_lock lock(cache_mutex_);
    unreadable = unreadable_;
  }
  if (unreadable) keep_unreadable_file(file_);

  const std::string bytes = records::to_pretty(settings);
  if (auto written = base::atomic_write(file_, bytes, {.mode = 0600, .create_parents = true}); !written) {
    return written;
  }
  std::unique_lock lock(cache_mutex_);
  if (given_ && saver == Saver::Page) given_ = settings;
  cached_ = std::move(settings);
  unreadable_ = false;
  read_stamp_ = stamp();
  return {};
}

SettingsStore& settings_cache() {
  static SettingsStore store(settings_file_path());
  return store;
}

AppSettings load_settings() { return settings_cache().load(); }

}  // namespace mirevak::app
