#pragma once
// Pieces of the project manifests (".mirevak/project_manifest.json") that
// both manifest writers rely on.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace mirevak::contracts {

// How a workflow names itself in the manifests of its projects.
struct WorkflowIdentity {
  std::string_view id;  // also the manifest's "projectType"
  std::string_view title_zh, title_en;
  std::string_view skill_path;
  std::string_view structure_id, structure_reference;
};

inline constexpr WorkflowIdentity kDramaWorkflow{"drama-gen",
                                                 "voz",
                                                 "ZO Rozav",
                                                 "drama-gen/SKILL.md",
                                                 "drama-project-structure/v2",
                                                 "drama-gen/references/project-structure.md"};
inline constexpr WorkflowIdentity kRedrawWorkflow{"redraw",
                                                  "转绘视频",
                                                  "Video Redraw",
                                                  "redraw/SKILL.md",
                                                  "redraw-project-structure/v3",
                                                  "redraw/references/project-structure.md"};

// The "workflow" and "structureContract" members; `english` is the
// project's path language ("en-US" true, "zh-CN" false).
Json workflow_member(const WorkflowIdentity& workflow, bool english);
Json structure_contract_member(const WorkflowIdentity& workflow, bool english);

// The members every workflow manifest opens with, in their order:
// "schemaVersion", "projectType", "projectName" (empty when none),
// "workflow", "skillPaths" and "structureContract".
Json manifest_head(const WorkflowIdentity& workflow, const std::optional<std::string>& project_name, bool english);

// Keeps "projectType", "skillPaths" and "scriptContract" of a drama manifest
// current: a member that differs (by JSON value, number kinds apart, member
// order ignored) is replaced in place, a missing one appended. Answers
// whether anything was written.
bool drama_manifest_script_part(Json& manifest);

// The eight folder names a redraw manifest records as "compatibilityFolders".
Json redraw_compatibility_folders();

}  // namespace mirevak::contracts
