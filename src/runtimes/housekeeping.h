#pragma once
// Keeping an install folder's versioned subfolders in order: a free name
// for a new version, the installDir value that points at it, and removing
// sibling version folders that no longer hold a usable runtime.

#include <filesystem>
#include <string>
#include <string_view>

#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

inline constexpr const char* kResourcesLogTarget = "mirevak_vorn_lib::resources";

// Whether anything, a dangling link included, is at `path`.
bool exists_no_follow(const fs::path& path);

// The local time as "%Y%m%d%H%M%S%3f" (seventeen digits), read afresh.
std::string runtime_timestamp();
// runtime_timestamp() "-" the process id.
std::string timestamp_pid_suffix();

// parent/runtime_dir_name(platform, version) when that does not exist, else
// the first free "{name}-{timestamp}-{n}" for n below 100, else
// "{name}-{timestamp}-{pid}" untested. Creates nothing.
fs::path unique_runtime_dir(const fs::path& parent, std::string_view platform, std::string_view version);

// "" for the install folder itself, the name of a direct subfolder, else
// "runtime-{timestamp}" (which names no folder).
std::string install_dir_value(const fs::path& install_dir, const fs::path& target);

// Removes the subfolders named "{platform}-..." other than `keep` in which
// the runtime's bin folder is not usable any more; files, folders of other
// names and links are left alone. Each removal is logged as a warning.
void prune_unusable_runtime_dirs(const fs::path& install_dir, const fs::path& keep, std::string_view platform,
                                 RuntimeKind kind);

}  // namespace mirevak::runtimes
