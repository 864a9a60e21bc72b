#pragma once
// The page's skill lookups: the skills the application ships, and a
// workflow skill's canvas navigation file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

// The skill's folder relative to the agent-skills folder ("drama-gen" for
// "agent-skills\drama-gen\SKILL.md"); none for an empty, absolute or
// escaping path.
std::optional<std::string> validate_workflow_skill_path(std::string_view path);

// The base folder with the components appended; none when the path is
// absolute or holds a "..", a leading "." or a root.
std::optional<std::filesystem::path> join_plain_relative_path(const std::filesystem::path& base,
                                                              std::string_view relative);
// The text of a small file below `base` (at most 64 KiB, or 12 KiB for the
// small form), joined as join_plain_relative_path allows and then by the
// checked join for reading; none when it is missing, too large, or reached
// through a link that leads out of `base`.
std::optional<std::string> read_project_text_file(const std::filesystem::path& base, std::string_view relative);
std::optional<std::string> read_small_project_text_file(const std::filesystem::path& base, std::string_view relative);

// codex_list_skills: every shipped skill with the path of its SKILL.md.
Result<std::vector<records::CodexSkillReference>> codex_list_skills(
    const std::optional<std::filesystem::path>& resource_dir);

// codex_read_skill_canvas_navigation: the file's text exactly as read when
// it holds valid JSON; none when there is no such file.
Result<std::optional<std::string>> codex_read_skill_canvas_navigation(
    const std::optional<std::filesystem::path>& resource_dir, std::string_view workflow_skill_path);

}  // namespace mirevak::agent
