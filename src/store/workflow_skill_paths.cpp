/*
 * Reduces a skill path to one normal form and compares it with two fixed names, so separators and
 * outer slashes make no difference.
 */
#include "store/workflow_skill_paths.h"

#include <algorithm>

#include "base/text.h"

namespace mirevak::store {

namespace {

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string normalize_skill_path(std::string_view path) {
  std::string text(base::trim_unicode(path));
  std::replace(text.begin(), text.end(), '\\', '/');
  // Backslashes are already replaced, so outer ones are trimmed too. The views point into the
  // local string, hence the copy on return.
  std::string_view rest = trim_slashes(text);
  constexpr std::string_view kAgentSkills = "agent-skills/";
  if (rest.starts_with(kAgentSkills)) rest.remove_prefix(kAgentSkills.size());
  // "agent-skills//redraw/SKILL.md" still begins with a slash once the prefix is gone.
  return std::string(trim_slashes(rest));
}

bool is_legacy_localization_skill_path(std::string_view path) {
  return base::equals_ignore_ascii_case(normalize_skill_path(path), "mirevak-drama-localization-pipeline/SKILL.md");
}

bool is_redraw_skill_path(std::string_view path) {
  return base::equals_ignore_ascii_case(normalize_skill_path(path), "redraw/SKILL.md");
}

}  // namespace mirevak::store
