#pragma once
// How an agent turn tells which workflow its project follows: tests on skill
// paths, project types and the project's documents, and the skill lists the
// agent's context is built from. Nothing here touches the disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "records/turn_inputs.h"

namespace mirevak::workflows {

using TextTest = bool (*)(std::string_view);

// Trimmed and ASCII lower-cased, the path contains "drama-gen".
bool is_drama_gen_skill_path(std::string_view path);
// The drama project type under any of its names ("drama-gen", "短剧", ...).
bool is_drama_workflow_name(std::string_view name);
// The legacy drama localization skill, ASCII letter case ignored.
bool is_drama_localization_skill_path(std::string_view path);
// The redraw skill ("redraw/SKILL.md" after normalising), case ignored.
bool matches_redraw_skill_path(std::string_view path);
// The agent context text names the redraw skill or the redraw workflow.
bool mentions_redraw_workflow(const std::optional<std::string>& agent_context);

// `value` is an object whose member `name` is a string passing `test`.
bool string_member_matches(const Json& value, std::string_view name, TextTest test);
// The document (JSON text) declares the workflow through its project type,
// workflow member, skill paths or skills list.
bool project_matches_workflow(const std::optional<std::string>& document, TextTest type_test, TextTest path_test);

// Appends the normalised path unless it is empty, not a plain relative path
// or already listed.
void push_skill_path(std::vector<std::string>& paths, std::string_view path);
// The skill paths a project document names, normalised, each once.
std::vector<std::string> collect_skill_paths(const std::optional<std::string>& document);
// "structureContract"."referencePath", trimmed; none when blank or absent.
std::optional<std::string> read_structure_reference_path(const std::optional<std::string>& document);

// Appends the entry unless one with the same trimmed name or normalised
// path is there; whether it was appended.
bool push_unique_skill_reference(std::vector<records::CodexSkillReference>& skills, std::string_view name,
                                 std::string_view path);

// The filters that keep the two redraw routes out of each other's skill
// lists; each keeps the order of what stays.
void drop_redraw_skill(std::vector<records::CodexSkillReference>& skills);
void drop_localization_skill(std::vector<records::CodexSkillReference>& skills);
void drop_redraw_context_skill(std::vector<std::string>& paths);

}  // namespace mirevak::workflows
