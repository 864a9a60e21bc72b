/*
 * Lists the workflow project types a resource folder offers. A rules file, if present, is the only
 * source; otherwise each skill in the folder becomes a type, described by its front matter or
 * first heading. Both paths fill the same record, and a read or parse error ends the whole listing
 * instead of shortening it. Rule types keep the order of their file, skill types are sorted by id.
 */
#include "workflows/project_types.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "projects/project_paths.h"
#include "projects/workflow_binding.h"
#include "records/skill_rules.h"
#include "workflows/json_documents.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRulesFile = "project-skill-rules.json";

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode(text)); }

// "key: value" lines between the opening "---" and the next line "---";
// quotes stripped from both ends of a value, the first of a key wins.
std::vector<std::pair<std::string, std::string>> front_matter(std::string_view text) {
  // The block ends before the first later line that starts with "---", and without one there are
  // no entries. What follows the opening mark on its line is treated as the first line of the
  // block; it is usually empty and, having no colon, is passed over.
  std::vector<std::pair<std::string, std::string>> entries;
  if (!text.starts_with("---")) return entries;
  const std::string_view rest = text.substr(3);
  const std::size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return entries;
  std::string_view block = rest.substr(0, close);
  for (;;) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only the first colon divides, so "description: a: b" gives the value "a: b".
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string key = trimmed(line.substr(0, colon));
      std::string_view value = base::trim_unicode(line.substr(colon + 1));
      while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
      // A value of nothing but quotes is dropped here, so the caller's fallback applies as if the
      // key were missing.
      if (!key.empty() && !value.empty()) entries.emplace_back(std::move(key), std::string(value));
    }
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return entries;
}

std::optional<std::string> entry(const std::vector<std::pair<std::string, std::string>>& entries,
                                 std::string_view key) {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return std::nullopt;
}

// The rest of the first line that starts "# ".
std::optional<std::string> first_heading(std::string_view text) {
  // The whole text is searched, front matter included. "## Part" does not match, as the space must
  // follow the first sign.
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with("# ")) return std::string(line.substr(2));
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
}

Result<WorkflowProjectType> type_from_rule(const records::ProjectSkillRule& rule, const std::string& id,
                                           const std::string& title, const std::string& rules_shown) {
  // The first path left after normalizing becomes the workflow's main skill, so a rule without any
  // is an error, and it fails the whole list.
  const std::vector<std::string> skills = projects::normalize_skill_paths(rule.skillPaths);
  if (skills.empty())
    return fail(AppError::config(rules_shown + " " + std::string(kProjectTypeInRulesText) + " `" + id + "` " +
                                 std::string(kProjectTypeNoSkillsText)));

  std::vector<std::string> start, progress;
  // Prompts come in two shapes: a plain list fills only the start prompts, the structured form can
  // fill both lists.
  if (rule.prompts) {
    if (const auto* list = std::get_if<records::ProjectSkillPrompts::List>(&rule.prompts->value)) {
      start = clean_text_list(*list);
    } else {
      const auto& structured = std::get<records::ProjectSkillPrompts::Structured>(rule.prompts->value);
      start = clean_text_list(structured.start.value_or(std::vector<std::string>{}));
      progress = clean_text_list(structured.progress.value_or(std::vector<std::string>{}));
    }
  }
  // The separate fields step in when a list is empty after cleaning: prompts of [" "] with
  // promptsStart of ["Go"] give ["Go"].
  if (start.empty()) start = clean_text_list(rule.promptsStart.value_or(std::vector<std::string>{}));
  if (progress.empty()) progress = clean_text_list(rule.promptsProgress.value_or(std::vector<std::string>{}));

  WorkflowProjectType type;
  type.id = id;
  type.title = title;
  type.description = trimmed(rule.description.value_or(""));
  type.initial = trimmed(rule.initial.value_or(""));
  if (type.initial.empty()) type.initial = projects::initials_label(title);
  type.workflowSkillPath = skills.front();
  type.skillPaths = skills;
  type.highlights = clean_text_list(rule.highlights);
  type.startPrompts = std::move(start);
  type.progressPrompts = std::move(progress);
  return type;
}

Result<std::vector<WorkflowProjectType>> types_from_rules(const fs::path& file) {
  const std::string shown = projects::path_text(file);
  const std::string text = MV_TRY(read_document_text(file));
  auto rules = records::from_text<records::ProjectSkillRulesFile>(text);
  if (!rules) return fail(json_error_at(shown, rules.error().text()));
  std::vector<WorkflowProjectType> types;
  for (const records::ProjectSkillRule& rule : rules->projectTypes) {
    const std::string id = trimmed(rule.id);
    const std::string title = trimmed(rule.title);
    // A rule without id or title is skipped quietly, unlike one without skills.
    if (id.empty() || title.empty()) continue;
    types.push_back(MV_TRY(type_from_rule(rule, id, title, shown)));
  }
  return types;
}

Result<std::vector<WorkflowProjectType>> types_from_skills(const fs::path& folder) {
  std::vector<WorkflowProjectType> types;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An error while opening or advancing leaves the loop with ec set, and the check after it turns
  // that into a failure.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!base::is_valid_utf8(name)) continue;
    // Looks at the entry itself, not at a link's target, so linked folders and files are neither
    // case below and are left out.
    const fs::file_status own = it->symlink_status(ec);
    if (ec) break;
    std::optional<WorkflowProjectType> type;
    if (fs::is_directory(own)) {
      // Has its own error code because a folder without SKILL.md is normal; in ec the error would
      // end the loop and fail the listing.
      std::error_code file_ec;
      if (name.starts_with('.') || !fs::is_regular_file(it->path() / "SKILL.md", file_ec)) continue;
      type = MV_TRY(parse_skill_front_matter(name, name + "/SKILL.md", it->path() / "SKILL.md"));
    } else if (fs::is_regular_file(own)) {
      if (name == "README.md" || !name.ends_with(".md") || name.size() <= 3) continue;
      std::string id = name;
      while (id.ends_with(".md")) id.resize(id.size() - 3);
      type = MV_TRY(parse_skill_front_matter(id, name, it->path()));
    }
    if (type) types.push_back(std::move(*type));
  }
  if (ec) return fail(io_error_at(projects::path_text(folder), ec));
  // Directory order is unspecified, so sorting makes the list steady. A folder "a" and a file
  // "a.md" share the id "a"; both stay, in the order found.
  std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return types;
}

}  // namespace

Json to_json(const WorkflowProjectType& type) {
  Json out = Json::object();
  out["id"] = type.id;
  out["title"] = type.title;
  out["description"] = type.description;
  out["initial"] = type.initial;
  out["workflowSkillPath"] = type.workflowSkillPath;
  out["skillPaths"] = type.skillPaths;
  out["highlights"] = type.highlights;
  // The start prompts are written under two keys, which must stay equal.
  out["prompts"] = type.startPrompts;
  out["startPrompts"] = type.startPrompts;
  out["progressPrompts"] = type.progressPrompts;
  return out;
}

// Comparison follows trimming and the first of equal texts keeps its place: " a", "a", "", "b"
// gives "a", "b".
std::vector<std::string> clean_text_list(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    std::string t = trimmed(text);
    if (t.empty() || std::find(kept.begin(), kept.end(), t) != kept.end()) continue;
    kept.push_back(std::move(t));
  }
  return kept;
}

Result<std::optional<WorkflowProjectType>> parse_skill_front_matter(const std::string& id,
                                                                    const std::string& skill_path,
                                                                    const fs::path& file) {
  const std::string text = MV_TRY(read_document_text(file));
  const auto entries = front_matter(text);
  // The title is the name entry, else the first heading, else the id. A heading with only blanks
  // after its sign still counts as found, so the title becomes empty and the skill is left out.
  std::string title = trimmed(entry(entries, "name").value_or(first_heading(text).value_or(id)));
  if (title.empty()) return std::optional<WorkflowProjectType>();
  WorkflowProjectType type;
  type.id = id;
  type.title = title;
  type.description = trimmed(entry(entries, "description").value_or(""));
  type.initial = projects::initials_label(title);
  type.workflowSkillPath = skill_path;
  type.skillPaths = {skill_path};
  return std::optional<WorkflowProjectType>(std::move(type));
}

Result<std::vector<WorkflowProjectType>> list_workflow_project_types(const fs::path& resource_dir) {
  std::error_code ec;
  const fs::path rules = resource_dir / kRulesFile;
  // Once the rules file exists, the skills folder is not consulted, even if the rules yield no
  // types or fail to parse.
  if (fs::is_regular_file(rules, ec)) return types_from_rules(rules);
  const fs::path skills = resource_dir / "agent-skills";
  // Without an agent-skills folder the resource folder itself is scanned; if that is missing too,
  // the result is an empty list, not an error.
  const fs::path folder = fs::is_directory(skills, ec) ? skills : resource_dir;
  if (!fs::is_directory(folder, ec)) return std::vector<WorkflowProjectType>();
  return types_from_skills(folder);
}

}  // namespace mirevak::workflows
