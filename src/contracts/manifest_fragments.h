#pragma once
// Pieces of the project manifests (".mirevak/project_manifest.json") that
// both manifest writers rely on.

#include "base/json.h"

namespace mirevak::contracts {

// Keeps "projectType", "skillPaths" and "scriptContract" of a drama manifest
// current: a member that differs (by JSON value, number kinds apart, member
// order ignored) is replaced in place, a missing one appended. Answers
// whether anything was written.
bool drama_manifest_script_part(Json& manifest);

// The eight folder names a redraw manifest records as "compatibilityFolders".
Json redraw_compatibility_folders();

}  // namespace mirevak::contracts
