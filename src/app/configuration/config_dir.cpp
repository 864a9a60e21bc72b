#include "app/configuration/config_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics/logging.h"
#include "base/fs.h"
#include "base/text.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// Copied from the earlier versions' folder, in this order. The login state
// is deliberately not among them.
constexpr std::array<const char*, 5> kMigratedEntries = {kSettingsFileName, kModelsFileName, kDatabaseFileName,
                                                         kToolsDirName, kLogsDirName};

// The database runs in WAL mode: committed transactions may still sit in
// these files beside it, so they travel with it.
constexpr std::array<const char*, 2> kDatabaseCompanions = {"-wal", "-shm"};

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> test_home() {
  const auto raw = env_text("APP_TEST_HOME");
  if (!raw || !base::is_valid_utf8(*raw)) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode(*raw);
  if (trimmed.empty()) return std::nullopt;
  return fs::path(std::string(trimmed));
}

// The profile folder: $HOME, else the password database.
std::optional<fs::path> profile_dir() {
  if (auto home = env_text("HOME"); home && !home->empty()) return fs::path(*home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path (the
// base-directory rules ignore relative ones), else "<profile>/.local/share".
std::optional<fs::path> local_data_dir() {
  if (auto xdg = env_text("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') return fs::path(*xdg);
  if (auto profile = profile_dir()) return *profile / ".local" / "share";
  return std::nullopt;
}

// Whether the path's metadata can be read, following links.
bool path_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Copies one entry of the earlier folder. The database's companions go
// first: should one fail, the database itself is still missing and the whole
// entry is retried on the next resolution.
Status migrate_entry(const fs::path& legacy, const fs::path& dir, const std::string& name) {
  if (name == kDatabaseFileName) {
    for (const char* suffix : kDatabaseCompanions) {
      const std::string companion = name + suffix;
      if (!path_exists(legacy / companion)) continue;
      if (auto copied = copy_dir_recursive(legacy / companion, dir / companion); !copied) return copied;
    }
  }
  return copy_dir_recursive(legacy / name, dir / name);
}

// Copies the entries that the earlier folder has and the new one lacks.
// Present entries are never merged or overwritten; the earlier folder is
// only read.
void migrate_legacy_dir(const fs::path& legacy, const fs::path& dir) {
  if (!path_exists(legacy) || legacy == dir) return;
  for (const std::string name : kMigratedEntries) {
    if (!path_exists(legacy / name) || path_exists(dir / name)) continue;
    if (auto copied = migrate_entry(legacy, dir, name); !copied) {
      logger(kConfigLogTarget)
          ->warn("迁移 Linux 旧系统数据目录失败。来源: {}, 目标: {}, 错误: {}", legacy.string(), dir.string(),
                 copied.error().display());
      return;
    }
  }
}

}  // namespace

fs::path resolve_home_dir() {
  if (auto home = test_home()) return *home;
  if (auto profile = profile_dir()) return *profile;
  logger(kConfigLogTarget)->warn("无法获取用户主目录，回退到当前目录");
  return fs::path(".");
}

fs::path resolve_app_data_dir() {
  if (auto home = test_home()) return *home / "mirevakvorn";
  if (auto data = local_data_dir()) {
    fs::path dir = *data / "MirevakVorn";
    migrate_legacy_dir(resolve_home_dir() / "mirevakvorn", dir);
    return dir;
  }
  return resolve_home_dir() / "mirevakvorn";
}

fs::path tools_dir() { return resolve_app_data_dir() / kToolsDirName; }

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  // The copies hold the user's settings, API keys and conversations.
  base::CopyTreeOptions options;
  options.follow_file_links = true;
  options.private_copy = true;
  return base::copy_tree(source, destination, options);
}

Result<std::filesystem::path> resource_dir() {
  if (const char* chosen = std::getenv("MIREVAK_RESOURCE_DIR"); chosen && *chosen) return std::filesystem::path(chosen);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(io_error_at("/proc/self/exe", ec));
  return exe.parent_path();
}

}  // namespace mirevak::app
