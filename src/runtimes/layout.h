#pragma once
// Where runtimes live: the install folders under "tools", the names of
// versioned subfolders, the order in which candidate runtime roots are
// tried, and the system folders searched for runtimes the user installed.
// Nothing here is cached or checked for existence.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

// tools_dir / "node" | "codex" | "ffmpeg".
fs::path install_dir(const fs::path& tools_dir, RuntimeKind kind);
fs::path node_install_dir(const fs::path& tools_dir);
fs::path codex_install_dir(const fs::path& tools_dir);
fs::path ffmpeg_install_dir(const fs::path& tools_dir);

// ASCII letters, digits, '-', '.' and '_' are kept, every other byte
// becomes '_'; an empty result is "unknown".
std::string sanitize_path_part(std::string_view text);
// sanitize(platform) "-" sanitize(version), e.g. "linux_x64-22.12.0".
std::string runtime_dir_name(std::string_view platform, std::string_view version);

// Path equality by components, so a trailing separator does not matter.
bool same_path(const fs::path& a, const fs::path& b);

// The candidate runtime roots of an install folder, in the order they are
// tried: the folder named by its version file's installDir, the folder of
// its recorded platform and version, the install folder itself, then its
// subfolders in descending byte order of their paths; duplicates dropped.
std::vector<fs::path> resolve_runtime_path(const fs::path& install_dir);

// PATH entries in order (":"-separated, empty entries skipped), then
// ~/.codex/bin and ~/.local/bin (when the home folder is known), then
// /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin and /opt/local/bin;
// duplicates dropped, the first kept.
std::vector<fs::path> runtime_search_dirs();

}  // namespace mirevak::runtimes
