#pragma once
// The user's standard folders as the XDG base-directory rules place them.

#include <filesystem>
#include <optional>

namespace mirevak::platform {

// $HOME, else the password database's entry; none when neither names one.
std::optional<std::filesystem::path> user_home_dir();

// $XDG_CONFIG_HOME when it is absolute (relative values are ignored), else
// "<home>/.config".
std::optional<std::filesystem::path> user_config_dir();

// The user's videos folder: XDG_VIDEOS_DIR of "<config>/user-dirs.dirs"
// ("$HOME/..." or absolute), else "<home>/Videos".
std::optional<std::filesystem::path> user_videos_dir();

}  // namespace mirevak::platform
