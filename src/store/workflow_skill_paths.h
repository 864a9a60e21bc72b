#pragma once
// Recognising the two workflow skills whose conversations bind their project
// to a workflow. Skill paths are compared in one normal form.

#include <string>
#include <string_view>

namespace mirevak::store {

// Trimmed, every "\" turned into "/", "/" removed at both ends, one leading
// "agent-skills/" (exact letter case) removed, then "/" removed at both ends
// again. Letter case is kept.
std::string normalize_skill_path(std::string_view path);

// The drama localization pipeline skill, ASCII letter case ignored.
bool is_legacy_localization_skill_path(std::string_view path);

// The redraw skill, ASCII letter case ignored.
bool is_redraw_skill_path(std::string_view path);

}  // namespace mirevak::store
