#pragma once
// The workflow project types a new project can be bound to, read from the
// rules file shipped with the application or, without one, from the
// installed agent skills. Nothing is cached: every call reads again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::workflows {

struct WorkflowProjectType {
  std::string id;
  std::string title;
  std::string description;
  std::string initial;
  std::string workflowSkillPath;
  std::vector<std::string> skillPaths;
  std::vector<std::string> highlights;
  std::vector<std::string> startPrompts;
  std::vector<std::string> progressPrompts;
};
// The ten members the page reads; "prompts" repeats the start prompts.
Json to_json(const WorkflowProjectType& type);

// Trimmed, blanks and repeats dropped, order kept.
std::vector<std::string> clean_text_list(const std::vector<std::string>& texts);

// The type a skill file describes through its front matter ("name",
// "description") or first heading; none when it yields no title.
Result<std::optional<WorkflowProjectType>> parse_skill_front_matter(const std::string& id,
                                                                    const std::string& skill_path,
                                                                    const std::filesystem::path& file);

Result<std::vector<WorkflowProjectType>> list_workflow_project_types(const std::filesystem::path& resource_dir);

}  // namespace mirevak::workflows
