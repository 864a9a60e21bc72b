#pragma once
// Moving the folders of older redraw layouts ("原片", "分析过程",
// "转绘后内容/…") into the current places. Nothing that exists at a
// destination is ever replaced; what collides stays where it was.

#include <array>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace mirevak::workflows {

struct LegacyFolderMove {
  std::string_view legacy, current;
};

// The moves in the order they are made.
extern const std::array<LegacyFolderMove, 8> kRedrawLegacyFolderMoves;

// Moves `source` to `destination` (texts below the canonical project
// folder `root`), merging folders entry by entry. Links are moved as links,
// never followed; every step goes through base/files_within, so a folder
// swapped for a link meanwhile never carries a move out of the project. A
// missing source is no error.
Status merge_move_within(const std::filesystem::path& root, std::string_view source, std::string_view destination);

// `root` is the canonical project folder.
Status migrate_redraw_legacy_folders(const std::filesystem::path& root);

}  // namespace mirevak::workflows
