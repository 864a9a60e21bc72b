/*
 * Works out the user's home, configuration and videos folders, each function building on the one
 * before, so without a home there is no videos folder either. The answers are paths only; whether
 * the folders exist is not checked here.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "base/fs.h"

namespace mirevak::platform {

std::optional<std::filesystem::path> user_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry and then leaves `found` null, so both are
  // tested.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir && *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_config_dir() {
  // A relative value is ignored and the default under the home folder used.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
  if (auto home = user_home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_videos_dir() {
  const auto home = user_home_dir();
  if (!home) return std::nullopt;
  if (auto config = user_config_dir()) {
    // Read as the program's own small files are, never waiting on it.
    const auto text = base::read_state_file(*config / "user-dirs.dirs");
    std::istringstream dirs(text ? *text : std::string());
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=\"";
    // The first usable line wins: "$HOME/Films" under /home/u gives /home/u/Films, while a bare
    // "Films" is passed over.
    while (std::getline(dirs, line)) {
      if (!line.starts_with(key) || !line.ends_with('"')) continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      if (value.starts_with("$HOME/")) return *home / value.substr(6);
      if (value.starts_with('/')) return std::filesystem::path(value);
    }
  }
  return *home / "Videos";
}

}  // namespace mirevak::platform
