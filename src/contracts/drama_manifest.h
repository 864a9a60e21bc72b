#pragma once
// The drama project manifest (".mirevak/project_manifest.json") and the
// folder list it carries for the user.

#include <optional>
#include <string>

#include "base/json.h"

namespace mirevak::contracts {

// The eleven user-facing folders of a drama project, [{path, meaning}],
// paths from the drama path table of the same language.
Json drama_folder_structure(bool english);

// The whole manifest for a new drama project; `english` is the project's
// path language ("en-US" true, "zh-CN" false).
Json drama_project_manifest(const std::optional<std::string>& project_name, bool english);

}  // namespace mirevak::contracts
