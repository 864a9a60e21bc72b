/*
 * Manages the folders inside one runtime's install folder: picks a name for a new version, turns a
 * folder into the installDir text the version file stores, and deletes siblings whose runtime no
 * longer runs. New names and the pruning prefix both pass the platform through sanitize_path_part,
 * so pruning recognises the folders that unique_runtime_dir named.
 */
#include "runtimes/housekeeping.h"

#include <unistd.h>

#include <system_error>

#include "base/fs.h"
#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "runtimes/layout.h"
#include "runtimes/lookup.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string runtime_timestamp() {
  auto text = base::format_local(base::system_clock().now(), "%Y%m%d%H%M%S%3f");
  return text ? *text : std::string("00000000000000000");
}

std::string timestamp_pid_suffix() { return runtime_timestamp() + "-" + std::to_string(::getpid()); }

fs::path unique_runtime_dir(const fs::path& parent, std::string_view platform, std::string_view version) {
  const std::string base = runtime_dir_name(platform, version);
  fs::path preferred = parent / base;
  if (!exists_no_follow(preferred)) return preferred;
  for (int n = 0; n < 100; ++n) {
    fs::path candidate = parent / (base + "-" + runtime_timestamp() + "-" + std::to_string(n));
    if (!exists_no_follow(candidate)) return candidate;
  }
  return parent / (base + "-" + timestamp_pid_suffix());
}

std::string install_dir_value(const fs::path& install_dir, const fs::path& target) {
  if (same_path(install_dir, target)) return "";
  fs::path relative = target.lexically_relative(install_dir);
  // Only a direct child qualifies: from "/t/node", the target "/t/node/a" gives "a", while
  // "/t/node/a/b" has two components and falls through to the timestamp name.
  if (!relative.empty() && std::distance(relative.begin(), relative.end()) == 1 && relative != "." &&
      relative != "..") {
    if (auto name = valid_install_dir_name(base::lossy_utf8(relative.string()))) return *name;
  }
  return runtime_dir_name("runtime", runtime_timestamp());
}

void prune_unusable_runtime_dirs(const fs::path& install_dir, const fs::path& keep, std::string_view platform,
                                 RuntimeKind kind) {
  // The trailing "-" ends the platform part, so pruning for "linux" leaves "linux_x64-22.12.0"
  // alone.
  const std::string prefix = sanitize_path_part(platform) + "-";
  std::error_code ec;
  fs::directory_iterator it(install_dir, ec);
  // Folders are collected first and deleted after the walk, so the directory does not change under
  // its iterator.
  std::vector<fs::path> doomed;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    // Links are not version folders of ours, whatever they point at.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    const fs::path& entry = it->path();
    if (same_path(entry, keep)) continue;
    const std::string name = entry.filename().string();
    if (!base::is_valid_utf8(name) || !name.starts_with(prefix)) continue;
    // This runs the programs, so an older version that still works is kept.
    if (find_bin_dir(kind, entry)) continue;
    doomed.push_back(entry);
  }
  for (const auto& entry : doomed) {
    if (base::remove_tree(entry)) {
      base::named_logger(kResourcesLogTarget)
          ->warn("Removed unusable {} runtime dir: {}", traits(kind).label, entry.string());
    }
  }
}

}  // namespace mirevak::runtimes
