#pragma once
// A project's workflow binding (its stored project type and workflow skill
// path) and the small tests and normal forms of skill paths that loading,
// creating and listing projects share. Nothing here touches the disk.

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/workflow_skill_paths.h"

namespace mirevak::projects {

using store::is_legacy_localization_skill_path;
using store::is_redraw_skill_path;
using store::normalize_skill_path;

// What the workspace set-up of a workflow is given.
struct WorkflowBinding {
  std::string projectType;
  std::string workflowTitle;
  std::string workflowSkillPath;
  std::vector<std::string> skillPaths;

  bool operator==(const WorkflowBinding&) const = default;
};

// "redraw", "video-redraw" or "video_redraw", trimmed, ASCII case ignored.
bool is_redraw_project_type(std::string_view type);
// "drama-localization" or "drama-localization-redraw", the same way.
bool is_drama_localization_project_type(std::string_view type);

// The type is a redraw type, or the skill path or one of the skill paths is
// the redraw skill.
bool is_redraw_project_binding(std::string_view project_type, std::string_view workflow_skill_path,
                               const std::vector<std::string>& skill_paths);

// Removes the member "redraw" of an object (its last member moves into the
// gap); whether one was removed.
bool remove_redraw_member(Json& value);

// Each path normalised; empty ones, repeats and any that is not made of
// plain names (a drive, a root, "..", a leading ".") dropped; order kept.
std::vector<std::string> normalize_skill_paths(const std::vector<std::string>& paths);

// The workflow name a skill path stands for: "drama-gen/SKILL.md" gives
// "drama-gen", "workflow-skills/drama.md" gives "drama".
std::string normalize_workflow_skill_path(std::string_view path);

// "drama-gen" gives "Drama Gen": pieces between "-" with a capital initial.
std::string join_dash_parts(std::string_view text);

}  // namespace mirevak::projects
