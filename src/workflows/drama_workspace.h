#pragma once
// Preparing a project folder for the drama workflow: the fixed folder
// layout, every missing document, and the refresh of existing ones. Each
// call repairs what is missing and rewrites nothing that is current.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::workflows {

// The 37 folders of the drama layout, in creation order.
std::vector<std::string_view> drama_workspace_folders(bool english);

// True for the English layout: the language the project metadata records,
// then its paths, then the folders on disk, then `fallback_language`.
bool detect_drama_path_language(const std::filesystem::path& root, std::string_view fallback_language);

struct DramaWorkspaceResult {
  std::vector<std::string> directories;
  std::vector<std::string> createdDirectories;
  std::vector<std::string> createdFiles;
};
Json to_json(const DramaWorkspaceResult& result);

// `ui_language` ("zh-CN"/"en-US") decides the layout of a new project only.
Result<DramaWorkspaceResult> ensure_drama_workspace(const std::filesystem::path& project_root,
                                                    const std::optional<std::string>& project_name,
                                                    std::string_view ui_language);

}  // namespace mirevak::workflows
