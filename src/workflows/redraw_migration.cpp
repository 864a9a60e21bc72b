#include "workflows/redraw_migration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "projects/project_paths.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

const std::array<LegacyFolderMove, 8> kRedrawLegacyFolderMoves = {{
    {"原片", "原视频"},
    {"源视频", "原视频"},
    {"分析过程", "视频分析/分析过程"},
    {"分析结果", "视频分析/分析结果"},
    {"转绘后内容/目标资产", "目标资产"},
    {"转绘后内容/目标分镜", "目标分镜"},
    {"转绘后内容/视频片段", "视频片段"},
    {"转绘后内容/合成", "合成"},
}};

namespace {

enum class Kind { Missing, RealDirectory, Other };

Result<Kind> own_kind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
    return fail(io_error_at(projects::path_text(path), errno));
  }
  return S_ISDIR(st.st_mode) ? Kind::RealDirectory : Kind::Other;
}

// The names in a folder, in listing order; Io errors name `shown`.
Result<std::vector<fs::path>> entries_of(const fs::path& folder, const fs::path& shown) {
  std::vector<fs::path> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename());
  if (ec) return fail(io_error_at(projects::path_text(shown), ec));
  return names;
}

// Removes `folder` when nothing is left in it.
Status remove_if_empty(const fs::path& folder, const fs::path& shown) {
  const auto left = MV_TRY(entries_of(folder, shown));
  if (!left.empty()) return {};
  if (::rmdir(folder.c_str()) != 0) return fail(io_error_at(projects::path_text(shown), errno));
  return {};
}

Status create_folders(const fs::path& folder, const fs::path& shown) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(io_error_at(projects::path_text(shown), ec));
  return {};
}

// Moves each entry of `source` into `destination` under the name the
// entry's own name gives (or straight into `destination` for `into_self`),
// then removes `source` when it ended empty.
Status merge_entries(const fs::path& source, const fs::path& destination, std::string_view into_self = {}) {
  const auto names = MV_TRY(entries_of(source, source));
  for (const fs::path& name : names) {
    const bool self = !into_self.empty() && name == fs::path(into_self);
    MV_TRY(merge_move_path(source / name, self ? destination : destination / name));
  }
  return remove_if_empty(source, source);
}

}  // namespace

Status merge_move_path(const fs::path& source, const fs::path& destination) {
  const Kind from = MV_TRY(own_kind(source));
  if (from == Kind::Missing) return {};
  const Kind to = MV_TRY(own_kind(destination));
  if (to != Kind::Missing) {
    if (from == Kind::RealDirectory && to == Kind::RealDirectory) return merge_entries(source, destination);
    return {};
  }
  MV_TRY(create_folders(destination.parent_path(), destination.parent_path()));
  if (from == Kind::RealDirectory) {
    if (::mkdir(destination.c_str(), 0755) != 0) return fail(io_error_at(projects::path_text(destination), errno));
    return merge_entries(source, destination);
  }
  if (std::rename(source.c_str(), destination.c_str()) != 0)
    return fail(io_error_at(projects::path_text(source), errno));
  return {};
}

Status migrate_redraw_legacy_folders(const fs::path& root) {
  for (const LegacyFolderMove& move : kRedrawLegacyFolderMoves) {
    const fs::path legacy = MV_TRY(projects::join_within_project(root, move.legacy));
    const fs::path current = MV_TRY(projects::join_within_project(root, move.current));
    if (move.current != "目标资产") {
      MV_TRY(merge_move_path(legacy, current));
      continue;
    }
    // The old output folder nested its assets one level deeper ("资产");
    // they belong directly in the target assets folder.
    const Kind kind = MV_TRY(own_kind(legacy));
    if (kind == Kind::Missing) continue;
    if (kind != Kind::RealDirectory) {
      MV_TRY(merge_move_path(legacy, current));
      continue;
    }
    MV_TRY(create_folders(current, current));
    MV_TRY(merge_entries(legacy, current, "资产"));
  }

  // Only a real folder is flattened: a link there could otherwise pull
  // files from anywhere on the disk into the project.
  const fs::path nested = MV_TRY(projects::join_within_project(root, "目标资产/资产"));
  if (MV_TRY(own_kind(nested)) != Kind::RealDirectory) return {};
  const fs::path assets = MV_TRY(projects::join_within_project(root, "目标资产"));
  return merge_entries(nested, assets);
}

}  // namespace mirevak::workflows
