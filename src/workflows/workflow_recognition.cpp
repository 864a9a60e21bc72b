/*
 * Decides whether a project document, path or name belongs to the drama, redraw or localization
 * workflow, and keeps lists of skill paths and references free of duplicates. Documents come as
 * optional text, and one that is missing, unreadable as JSON or not an object gives no match, an
 * empty list or no value instead of an error. Document matching takes two tests from the caller,
 * one for type names and one for skill paths, and tries them on the places where a workflow may be
 * named. The functions that add to lists compare normalized paths.
 */
#include "workflows/workflow_recognition.h"

#include <algorithm>

#include "base/text.h"
#include "projects/workflow_binding.h"
#include "store/workflow_skill_paths.h"

namespace mirevak::workflows {

namespace {

// A missing text and one that does not parse give the same answer, so callers cannot tell them
// apart and need only one check.
std::optional<Json> parse_optional(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Items that are not strings are passed over. A missing member or one that is not an array counts
// as no match.
bool array_has_string(const Json& object, std::string_view name, TextTest test) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return false;
  return std::any_of(it->begin(), it->end(),
                     [test](const Json& item) { return item.is_string() && test(item.get_ref<const std::string&>()); });
}

// An entry is a bare path or an object. A bare string is tried only as a path, never as a type
// name; an object may match by either path member or by its name or id.
bool skills_entry_matches(const Json& item, TextTest type_test, TextTest path_test) {
  if (item.is_string()) return path_test(item.get_ref<const std::string&>());
  return string_member_matches(item, "path", path_test) || string_member_matches(item, "skillPath", path_test) ||
         string_member_matches(item, "name", type_test) || string_member_matches(item, "id", type_test);
}

// Points into the given value, so it holds only while that value lives unchanged. Null stands for
// a value that is not an object, a missing member or a member of another type.
const std::string* string_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

// A substring test after trimming and lowercasing: " Skills/Drama-Gen/SKILL.md " matches.
bool is_drama_gen_skill_path(std::string_view path) {
  return base::ascii_lowercase(base::trim_unicode(path)).find("drama-gen") != std::string::npos;
}

bool is_drama_workflow_name(std::string_view name) {
  const std::string_view trimmed = base::trim_unicode(name);
  // Lowers ASCII letters only; the Chinese titles below are compared with the trimmed name and
  // must match it whole.
  const std::string lower = base::ascii_lowercase(trimmed);
  if (lower == "drama-gen" || lower == "drama_gen" || lower == "short-drama-gen" || lower == "short_drama_gen" ||
      lower.find("drama-gen") != std::string::npos)
    return true;
  return trimmed == "短剧" || trimmed == "短剧短片" || trimmed.find("voz") != std::string_view::npos;
}

bool is_drama_localization_skill_path(std::string_view path) { return store::is_legacy_localization_skill_path(path); }

bool matches_redraw_skill_path(std::string_view path) { return store::is_redraw_skill_path(path); }

// Searches free text rather than a path, and letter case counts: "Redraw/skill.md" is not found.
bool mentions_redraw_workflow(const std::optional<std::string>& agent_context) {
  if (!agent_context) return false;
  const std::string& text = *agent_context;
  return text.find("redraw/SKILL.md") != std::string::npos ||
         text.find("agent-skills/redraw/SKILL.md") != std::string::npos || text.find("视频转绘") != std::string::npos;
}

bool string_member_matches(const Json& value, std::string_view name, TextTest test) {
  const std::string* text = string_member(value, name);
  return text && test(*text);
}

// One match in any of the places is enough. With {"skills":[{"name":"redraw"}]} and a type test
// that accepts "redraw", the earlier places are absent and the entry's name decides.
bool project_matches_workflow(const std::optional<std::string>& document, TextTest type_test, TextTest path_test) {
  auto value = parse_optional(document);
  if (!value || !value->is_object()) return false;
  if (string_member_matches(*value, "projectType", type_test)) return true;
  if (string_member_matches(*value, "workflowSkillPath", path_test)) return true;
  if (auto it = value->find("workflow"); it != value->end()) {
    if (string_member_matches(*it, "id", type_test) || string_member_matches(*it, "title", type_test) ||
        string_member_matches(*it, "skillPath", path_test))
      return true;
  }
  if (array_has_string(*value, "skillPaths", path_test)) return true;
  if (auto it = value->find("skills"); it != value->end() && it->is_array()) {
    for (const Json& item : *it)
      if (skills_entry_matches(item, type_test, path_test)) return true;
  }
  return false;
}

// Normalizing may give any number of paths, and each is added only if not yet present, so the
// first occurrence keeps its place.
void push_skill_path(std::vector<std::string>& paths, std::string_view path) {
  for (std::string& normal : projects::normalize_skill_paths({std::string(path)}))
    if (std::find(paths.begin(), paths.end(), normal) == paths.end()) paths.push_back(std::move(normal));
}

// With "a/SKILL.md" in skillPaths, "b/SKILL.md" as the workflow's skillPath and "c/SKILL.md" in
// skills, the answer is a and c, as normalized: the workflow's path serves only when skillPaths
// gave nothing, while skills are always added.
std::vector<std::string> collect_skill_paths(const std::optional<std::string>& document) {
  std::vector<std::string> paths;
  auto value = parse_optional(document);
  if (!value || !value->is_object()) return paths;
  if (auto it = value->find("skillPaths"); it != value->end() && it->is_array()) {
    for (const Json& item : *it)
      if (item.is_string()) push_skill_path(paths, item.get_ref<const std::string&>());
  }
  if (paths.empty()) {
    if (auto it = value->find("workflow"); it != value->end())
      if (const std::string* skill = string_member(*it, "skillPath")) push_skill_path(paths, *skill);
  }
  if (auto it = value->find("skills"); it != value->end() && it->is_array()) {
    for (const Json& item : *it) {
      // In an object, path wins over skillPath. An entry with only a name or id adds nothing here,
      // although it can make the project match a workflow.
      if (item.is_string()) {
        push_skill_path(paths, item.get_ref<const std::string&>());
      } else if (const std::string* path = string_member(item, "path")) {
        push_skill_path(paths, *path);
      } else if (const std::string* skill = string_member(item, "skillPath")) {
        push_skill_path(paths, *skill);
      }
    }
  }
  return paths;
}

std::optional<std::string> read_structure_reference_path(const std::optional<std::string>& document) {
  auto value = parse_optional(document);
  if (!value || !value->is_object()) return std::nullopt;
  auto contract = value->find("structureContract");
  if (contract == value->end()) return std::nullopt;
  const std::string* reference = string_member(*contract, "referencePath");
  if (!reference) return std::nullopt;
  // A view into the parsed document, so it is copied into a string before the document goes away.
  // A blank path counts as none.
  const std::string_view trimmed = base::trim_unicode(*reference);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The same name or the same path makes a duplicate, and false means nothing was added. Only the
// stored entries are trimmed and normalized for the comparison, so the caller must pass both texts
// in that form.
bool push_unique_skill_reference(std::vector<records::CodexSkillReference>& skills, std::string_view name,
                                 std::string_view path) {
  for (const auto& skill : skills)
    if (base::trim_unicode(skill.name) == name || store::normalize_skill_path(skill.path) == path) return false;
  skills.push_back(records::CodexSkillReference{std::string(name), std::string(path)});
  return true;
}

namespace {

// Either match is enough, so an entry with the right name but another path goes too. The name must
// be passed trimmed and the path normalized.
void drop_named_skill(std::vector<records::CodexSkillReference>& skills, std::string_view name, std::string_view path) {
  std::erase_if(skills, [&](const records::CodexSkillReference& skill) {
    return base::trim_unicode(skill.name) == name || store::normalize_skill_path(skill.path) == path;
  });
}

}  // namespace

void drop_redraw_skill(std::vector<records::CodexSkillReference>& skills) {
  drop_named_skill(skills, "redraw", "redraw/SKILL.md");
}

void drop_localization_skill(std::vector<records::CodexSkillReference>& skills) {
  drop_named_skill(skills, "mirevak-drama-localization-pipeline", "mirevak-drama-localization-pipeline/SKILL.md");
}

// Works on bare paths, and removes both the redraw and the localization skill in one pass, where
// the two functions above each drop one.
void drop_redraw_context_skill(std::vector<std::string>& paths) {
  std::erase_if(paths, [](const std::string& path) {
    return matches_redraw_skill_path(path) || is_drama_localization_skill_path(path);
  });
}

}  // namespace mirevak::workflows
