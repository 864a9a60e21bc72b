#include "workflows/redraw_migration.h"

#include <sys/stat.h>

#include <string>

#include "base/files_within.h"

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

// What stands at `text`, a link taken as it stands.
Result<Kind> own_kind(const fs::path& root, std::string_view text) {
  const auto status = MV_TRY(base::entry_status_within(root, text));
  if (!status) return Kind::Missing;
  return S_ISDIR(status->st_mode) ? Kind::RealDirectory : Kind::Other;
}

std::string joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "/" + std::string(name);
}

// The folder part of a relative text ("" for a top-level name).
std::string_view folder_of(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
}

// Moves each entry of `source` into `destination` under the name the
// entry's own name gives (or straight into `destination` for `into_self`),
// then removes `source` when it ended empty. The folder is listed through
// descriptors, and each entry is moved by a walk of its own from the root.
Status merge_entries(const fs::path& root, std::string_view source, std::string_view destination,
                     std::string_view into_self = {}) {
  const base::FolderWithin folder = MV_TRY(base::open_folder_within(root, source));
  const auto names = MV_TRY(base::folder_entry_names(folder.fd.get(), folder.path));
  for (const std::string& name : names) {
    const bool self = !into_self.empty() && name == into_self;
    MV_TRY(merge_move_within(root, joined(source, name), self ? std::string(destination) : joined(destination, name)));
  }
  MV_TRY(base::remove_empty_folder_within(root, source));
  return {};
}

}  // namespace

Status merge_move_within(const fs::path& root, std::string_view source, std::string_view destination) {
  const Kind from = MV_TRY(own_kind(root, source));
  if (from == Kind::Missing) return {};
  const Kind to = MV_TRY(own_kind(root, destination));
  if (to != Kind::Missing) {
    if (from == Kind::RealDirectory && to == Kind::RealDirectory) return merge_entries(root, source, destination);
    return {};
  }
  if (const std::string_view parent = folder_of(destination); !parent.empty())
    MV_TRY(base::make_folder_within(root, parent));
  if (from == Kind::RealDirectory) {
    MV_TRY(base::make_folder_within(root, destination, 0755));
    return merge_entries(root, source, destination);
  }
  // Something that appeared at the destination meanwhile is never replaced.
  MV_TRY(base::move_within(root, source, destination));
  return {};
}

Status migrate_redraw_legacy_folders(const fs::path& root) {
  for (const LegacyFolderMove& move : kRedrawLegacyFolderMoves) {
    if (move.current != "目标资产") {
      MV_TRY(merge_move_within(root, move.legacy, move.current));
      continue;
    }
    // The old output folder nested its assets one level deeper ("资产");
    // they belong directly in the target assets folder.
    const Kind kind = MV_TRY(own_kind(root, move.legacy));
    if (kind == Kind::Missing) continue;
    if (kind != Kind::RealDirectory) {
      MV_TRY(merge_move_within(root, move.legacy, move.current));
      continue;
    }
    MV_TRY(base::make_folder_within(root, move.current));
    MV_TRY(merge_entries(root, move.legacy, move.current, "资产"));
  }

  // Only a real folder is flattened: a link there could otherwise pull
  // files from anywhere on the disk into the project.
  if (MV_TRY(own_kind(root, "目标资产/资产")) != Kind::RealDirectory) return {};
  return merge_entries(root, "目标资产/资产", "目标资产");
}

}  // namespace mirevak::workflows
