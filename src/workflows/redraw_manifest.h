#pragma once
// The redraw project manifest (".mirevak/project_manifest.json"): created
// when missing, otherwise brought up to date member by member and written
// back only when something changed.

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::workflows {

// The 25 file-name rules of the redraw layout, English or Chinese.
Json redraw_path_rules(bool english);

// `root` is the canonical project folder; `english` the layout the folder
// uses. Only projects the application created get the onboarding marker.
Status write_redraw_project_manifest(const std::filesystem::path& root, const std::optional<std::string>& project_name,
                                     bool created_by_app, bool english);

}  // namespace mirevak::workflows
