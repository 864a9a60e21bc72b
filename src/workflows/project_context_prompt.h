#pragma once
// The project part of what the agent is told before a turn: the project it
// works in, its workflow, the skills and registered scripts it must use,
// the workflow's standing rules and the project's own documents.

#include <filesystem>
#include <optional>
#include <string>

namespace mirevak::workflows {

// None for a folder without project documents when no skill is selected.
// Reads the project's files afresh; an unreadable or oversized file is
// only left out, so this never fails.
std::optional<std::string> build_project_context_prompt(const std::filesystem::path& project_root,
                                                        const std::optional<std::string>& selected_skill,
                                                        const std::optional<std::filesystem::path>& agent_skills_dir,
                                                        bool english_ui);

}  // namespace mirevak::workflows
