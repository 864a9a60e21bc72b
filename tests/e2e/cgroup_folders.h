#pragma once
// The machine's cgroup v2 hierarchy as tests that make folders in it see
// it, and a folder a test makes there and removes again.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace mirevak::e2e {

// The first cgroup v2 hierarchy mounted here: its mount point, whether it
// makes cgroup namespaces delegation boundaries (nsdelegate), and this
// process's folder in it.
struct UnifiedHierarchy {
  std::filesystem::path mount_point;
  bool namespaces_are_boundaries = false;
  std::filesystem::path own_folder;
};

inline std::optional<UnifiedHierarchy> unified_hierarchy() {
  std::string own;
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);)
    if (line.starts_with("0::")) own = line.substr(3);
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    const auto separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream after(line.substr(separator + 3)), before(line.substr(0, separator));
    std::string type, source, options, id, parent, device, root, mount_point;
    after >> type >> source >> options;
    before >> id >> parent >> device >> root >> mount_point;
    // Only a mount of the whole hierarchy names every folder.
    if (type != "cgroup2" || root != "/") continue;
    return UnifiedHierarchy{mount_point, ("," + options + ",").find(",nsdelegate,") != std::string::npos,
                            std::filesystem::path(mount_point) / std::filesystem::path(own).relative_path()};
  }
  return std::nullopt;
}

// Removes a cgroup folder with the folders below it: the kernel removes a
// folder only once it holds no process and no folder.
inline void remove_cgroup_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) remove_cgroup_folder(entry.path());
  ::rmdir(folder.c_str());
}

// A folder of the hierarchy that a test makes (or lets a process of its
// make), removed with it.
class CgroupFolder {
 public:
  CgroupFolder(std::filesystem::path path, bool make) : path_(std::move(path)) {
    if (make) std::filesystem::create_directory(path_);
  }
  ~CgroupFolder() { remove_cgroup_folder(path_); }
  CgroupFolder(const CgroupFolder&) = delete;
  CgroupFolder& operator=(const CgroupFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mirevak::e2e
