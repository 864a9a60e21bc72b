#pragma once
// Saving an edited workspace file as a workflow artifact: the core skill's
// saver script does the save and reports what it did; the application
// writes nothing itself.

#include <filesystem>

#include "base/error.h"
#include "base/json.h"
#include "records/workspace_artifact_result.h"

namespace mirevak::workflows {

inline constexpr std::string_view kWorkspaceSaverScript = "agent-skills/mirevak-core/scripts/cli/save-artifact.js";

// The request the saver reads on its standard input. The script writes
// where it is told, so the path is checked first: one leading out of the
// project (by "..", or through a link on the way or at the file itself) is
// refused before anything runs, and the script gets its normalised
// project-relative text.
Result<Json> workspace_save_request(const std::filesystem::path& project_root, const std::string& path,
                                    const std::string& content, const std::string& base_content,
                                    bool confirm_video_impact);

// Failures are Messages with the texts the page shows.
Result<records::WorkspaceArtifactScriptResult> save_workspace_artifact(const std::filesystem::path& project_root,
                                                                       const std::filesystem::path& script,
                                                                       const Json& request,
                                                                       const std::filesystem::path& node_program);

}  // namespace mirevak::workflows
