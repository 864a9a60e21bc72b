#pragma once
// The project folder as the page's workspace tree: one folder's entries, a
// bounded index of the whole tree that visits the workflows' working
// folders first, and the folder that holds a workspace path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::projects {

struct WorkspaceEntry {
  std::string name;
  std::string path;  // project-relative, "/"-separated
  bool isDir = false;
  std::optional<std::uint64_t> size;  // null for a folder
  std::string modifiedAt;
  std::optional<std::string> thumbnailDataUrl;  // left out when absent

  bool operator==(const WorkspaceEntry&) const = default;
};

inline constexpr std::size_t kWorkspaceIndexLimit = 5000;
inline constexpr int kWorkspaceIndexMaxDepth = 8;

// Dependency, cache and build folders: never listed, never entered.
bool is_skipped_folder_name(std::string_view name);

// The entries directly inside one folder of the project (absent or blank
// `path`: the project folder): folders first, then by lower-cased name. A
// missing ".mirevak/uploads" (or a folder inside it) lists as empty.
Result<std::vector<WorkspaceEntry>> list_workspace_entries(const std::filesystem::path& project_dir,
                                                           const std::optional<std::string>& path);

// At most 5,000 entries, folders entered down to depth 8, the workflow
// folders first; sorted by lower-cased path.
Result<std::vector<WorkspaceEntry>> collect_workspace_index(const std::filesystem::path& project_dir);

// 0 asset folders, 1 script/storyboard/subtitle/analysis/clip folders, 2
// three workflow documents, 4 the rest of ".mirevak", 3 everything else.
int workspace_index_priority(std::string_view path);

// The folder itself for a folder path, else the file's folder.
Result<std::filesystem::path> workspace_path_folder(const std::filesystem::path& project_dir, std::string_view path);

}  // namespace mirevak::projects

namespace mirevak::records {

template <>
struct RecordInfo<projects::WorkspaceEntry> {
  using R = projects::WorkspaceEntry;
  static constexpr std::string_view name = "WorkspaceEntry";
  static constexpr auto fields = std::tuple{
      required("name", &R::name),
      required("path", &R::path),
      required("isDir", &R::isDir),
      optional("size", &R::size),
      required("modifiedAt", &R::modifiedAt),
      optional("thumbnailDataUrl", &R::thumbnailDataUrl).omit_when_empty(),
  };
};

}  // namespace mirevak::records
