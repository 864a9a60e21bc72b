#pragma once
// The skills a turn hands the agent, fitted to the workflow of the turn's
// project: a drama project gets the drama skill, a redraw project the redraw
// skill, and the two redraw routes never carry each other's skill.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/turn_inputs.h"

namespace mirevak::workflows {

// The workflow is read from the turn's workflow skill path, else from the
// project's hidden documents (read afresh; an unreadable one counts as
// missing). None when nothing was selected and nothing was added; added
// skills come last, removed ones leave the rest in their order.
std::optional<std::vector<records::CodexSkillReference>> project_workflow_context(
    const std::optional<std::string>& workflow_skill_path, const std::filesystem::path& cwd,
    std::optional<std::vector<records::CodexSkillReference>> selection);

}  // namespace mirevak::workflows
