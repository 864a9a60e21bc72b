/*
 * Keeps the application settings as a JSON file with one cached record in front of it. Reads are
 * answered from the cache, which the first use fills from disk. A save goes the other way: the
 * file is written first, and the cached record is replaced only after that succeeds. The free
 * functions at the end share one store, so their callers see each other's saves.
 */
#include "app/settings.h"

#include <utility>

#include "app/config_dir.h"
#include "app/logging.h"
#include "base/fs.h"
#include "base/text.h"
#include "records/record.h"

namespace mirevak::app {

namespace fs = std::filesystem;
using records::AppSettings;

namespace {

AppSettings read_settings_file(const fs::path& file) {
  auto text = base::read_file(file);
  // Not there yet (first start) or unreadable: the defaults, quietly.
  if (!text || !base::is_valid_utf8(*text)) return AppSettings{};
  auto parsed = records::from_text<AppSettings>(*text);
  if (!parsed) {
    logger(kSettingsLogTarget)
        ->warn("解析设置文件失败，将使用默认设置。路径: {}, 错误: {}", file.string(), parsed.error().text());
    return AppSettings{};
  }
  return std::move(*parsed);
}

}  // namespace

fs::path settings_file_path() { return resolve_app_data_dir() / kSettingsFileName; }

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {}

void SettingsStore::ensure_loaded() {
  std::call_once(loaded_, [this] {
    // The file is read before the cache lock is taken; other first callers wait in call_once, not
    // on the lock.
    AppSettings read = read_settings_file(file_);
    std::unique_lock lock(cache_mutex_);
    cached_ = std::move(read);
  });
}

AppSettings SettingsStore::load() {
  ensure_loaded();
  std::shared_lock lock(cache_mutex_);
  return cached_;
}

Status SettingsStore::write(AppSettings settings) {
  // Loading comes first although the old record is not used: a first load still under way could
  // otherwise put the old file's record over the one just saved.
  ensure_loaded();
  std::lock_guard save(save_mutex_);
  return save_locked(std::move(settings));
}

Status SettingsStore::update(const std::function<void(AppSettings&)>& change) {
  ensure_loaded();
  std::lock_guard save(save_mutex_);
  AppSettings settings = load();
  // change runs with save_mutex_ held, so it must not call write or update on this store.
  change(settings);
  return save_locked(std::move(settings));
}

Status SettingsStore::save_locked(AppSettings settings) {
  // Neither is ever kept: the log folder is filled in on the way out, and
  // the old member key must not linger on disk.
  settings.mirevakApiKey.reset();
  settings.appLogDir.reset();

  const std::string bytes = records::to_pretty(settings);
  if (auto written = base::atomic_write(file_, bytes, {.mode = 0600, .create_parents = true}); !written) {
    return written;
  }
  std::unique_lock lock(cache_mutex_);
  cached_ = std::move(settings);
  return {};
}

SettingsStore& settings_cache() {
  static SettingsStore store(settings_file_path());
  return store;
}

AppSettings load_settings() { return settings_cache().load(); }

Status write_settings_file(AppSettings settings) { return settings_cache().write(std::move(settings)); }

}  // namespace mirevak::app
