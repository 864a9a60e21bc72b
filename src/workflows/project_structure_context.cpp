/*
 * Completes one project document in memory so that it agrees with the workflow of the turn. A
 * route is chosen from the skill path and the document, the text is parsed, and the drama or
 * redraw branch writes the identity and then its own members. Each change is reported as a bool,
 * and the collected result decides between the original text and a newly printed one.
 */
#include "workflows/project_structure_context.h"

#include "agent/operation_steps.h"
#include "base/text.h"
#include "contracts/drama_script_contract.h"
#include "contracts/manifest_fragments.h"
#include "contracts/redraw_script_contract.h"
#include "contracts/redraw_visible_folders.h"
#include "projects/workflow_binding.h"
#include "workflows/script_contract_merge.h"
#include "workflows/workflow_recognition.h"

namespace mirevak::workflows {

namespace {

using agent::json_set_member;
using agent::json_set_string_member;
using agent::json_set_workflow_member;

enum class Route { None, Drama, Redraw };

// The skill outranks the document, so a redraw document is completed as drama when a drama skill
// is selected. Any other skill leaves the choice to the document, which can only lead to redraw; a
// drama document alone changes nothing.
Route choose_route(const std::optional<std::string>& document, const std::optional<std::string>& skill_path) {
  if (skill_path && is_drama_gen_skill_path(*skill_path)) return Route::Drama;
  if (skill_path && matches_redraw_skill_path(*skill_path)) return Route::Redraw;
  if (project_matches_workflow(document, projects::is_redraw_project_type, matches_redraw_skill_path))
    return Route::Redraw;
  return Route::None;
}

// A missing member, or one of another type, is replaced by an empty object, so callers can set
// values in it at once. The old value is lost.
Json& make_object(Json& document, const char* name) {
  Json& member = document[name];
  if (!member.is_object()) member = Json::object();
  return member;
}

// Only the language counts, not the region: " EN-gb " gives "en-US" and "zh-TW" gives "zh-CN",
// while "english" gives none.
std::optional<std::string> language_of_tag(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string tag = base::ascii_lowercase(base::trim_unicode(value.get_ref<const std::string&>()));
  if (tag == "en" || tag.starts_with("en-")) return "en-US";
  if (tag == "zh" || tag.starts_with("zh-")) return "zh-CN";
  return std::nullopt;
}

bool any_path_contains(const Json& paths, std::string_view a, std::string_view b) {
  for (const auto& [key, value] : paths.items()) {
    if (!value.is_string()) continue;
    const auto& text = value.get_ref<const std::string&>();
    if (text.find(a) != std::string::npos || text.find(b) != std::string::npos) return true;
  }
  return false;
}

// The redraw project's path language, read before anything is changed.
std::string redraw_path_language(const Json& document, bool english_ui) {
  const auto contract = document.find("structureContract");
  const bool contract_object = contract != document.end() && contract->is_object();
  const Json* language = nullptr;
  // A pathLanguage in the contract hides the document's own, even if its tag is unknown: with "fr"
  // there and "en" outside, "en" is ignored and the search goes on with the paths.
  if (contract_object && contract->contains("pathLanguage")) {
    language = &*contract->find("pathLanguage");
  } else if (auto own = document.find("pathLanguage"); own != document.end()) {
    language = &*own;
  }
  if (language)
    if (auto tag = language_of_tag(*language)) return *tag;
  if (auto paths = document.find("paths"); paths != document.end() && paths->is_object()) {
    // English is tested first, so a project with folders in both languages counts as English.
    if (any_path_contains(*paths, "target-assets/", "target-storyboards/")) return "en-US";
    if (any_path_contains(*paths, "目标资产/", "目标分镜/")) return "zh-CN";
  }
  if (contract_object) {
    auto id = contract->find("id");
    if (id != contract->end() && id->is_string() &&
        (*id == "redraw-project-structure/v1" || *id == "redraw-project-structure/v2"))
      return "zh-CN";
  }
  return english_ui ? "en-US" : "zh-CN";
}

// What a workflow writes into every document it completes.
bool set_identity(Json& document, const contracts::WorkflowIdentity& identity, bool english) {
  // The results are gathered with |= because it evaluates its right side each time; || would skip
  // the remaining setters after the first change.
  bool changed = json_set_string_member(document, "projectType", identity.id);
  changed |= json_set_workflow_member(document, "id", identity.id);
  changed |= json_set_workflow_member(document, "title", english ? identity.title_en : identity.title_zh);
  changed |= json_set_workflow_member(document, "skillPath", identity.skill_path);
  Json& contract = make_object(document, "structureContract");
  changed |= json_set_string_member(contract, "id", identity.structure_id);
  changed |= json_set_string_member(contract, "referencePath", identity.structure_reference);
  return changed;
}

bool replace_present_skill_paths(Json& document, std::string_view skill) {
  if (!document.contains("skillPaths")) return false;
  return json_set_member(document, "skillPaths", Json::array({std::string(skill)}));
}

bool apply_drama(Json& document, ProjectDocumentKind kind, bool english_ui) {
  bool changed = set_identity(document, contracts::kDramaWorkflow, english_ui);
  if (kind == ProjectDocumentKind::Manifest) {
    // The manifest's script contract is replaced as a whole here, whereas apply_redraw merges the
    // stored one.
    changed |= json_set_member(document, "scriptContract", contracts::drama_script_contract());
    changed |= json_set_member(document, "skillPaths", Json::array({"drama-gen/SKILL.md"}));
    return changed;
  }
  changed |= replace_present_skill_paths(document, "drama-gen/SKILL.md");
  for (const char* name : {"projectConfig", "project_config"}) {
    auto it = document.find(name);
    if (it != document.end() && it->is_object()) changed |= projects::remove_redraw_member(*it);
  }
  return changed;
}

// A member that is present but null counts as present and is kept.
bool add_if_missing(Json& document, const char* name, Json value) {
  if (document.contains(name)) return false;
  document[name] = std::move(value);
  return true;
}

bool apply_redraw(Json& document, ProjectDocumentKind kind, bool english_ui) {
  // Must run before set_identity, which overwrites the structure id that the language may be
  // judged by. Title and folders then follow the project's language, not that of the interface.
  const std::string language = redraw_path_language(document, english_ui);
  const bool english = language == "en-US";
  bool changed = set_identity(document, contracts::kRedrawWorkflow, english);
  changed |= json_set_string_member(document["structureContract"], "pathLanguage", language);
  if (kind == ProjectDocumentKind::ProjectFile)
    return changed | replace_present_skill_paths(document, "redraw/SKILL.md");
  const auto stored = document.find("scriptContract");
  // The merge is finished before the member is set, since stored points into the document being
  // changed.
  Json merged =
      merge_redraw_script_contract(stored == document.end() ? nullptr : &*stored, contracts::redraw_script_contract());
  changed |= json_set_member(document, "scriptContract", std::move(merged));
  changed |= add_if_missing(document, "visibleFolders", contracts::redraw_context_visible_folders(english));
  changed |= add_if_missing(document, "compatibilityFolders", contracts::redraw_compatibility_folders());
  changed |= json_set_member(document, "skillPaths", Json::array({"redraw/SKILL.md"}));
  return changed;
}

}  // namespace

std::optional<std::string> project_structure_context(std::optional<std::string> document,
                                                     const std::optional<std::string>& skill_path,
                                                     ProjectDocumentKind kind, bool english_ui) {
  const Route route = choose_route(document, skill_path);
  if (route == Route::None || !document) return document;
  auto parsed = json::parse(*document);
  if (!parsed || !parsed->is_object()) return document;
  Json& value = *parsed;
  bool changed = route == Route::Drama ? apply_drama(value, kind, english_ui) : apply_redraw(value, kind, english_ui);
  // Both routes drop the "skills" member, so its presence alone causes the document to be printed
  // anew.
  changed |= json::swap_remove(value, "skills");
  // Hands back the original text with its own formatting.
  if (!changed) return document;
  return json::dump_pretty(value) + "\n";
}

}  // namespace mirevak::workflows
