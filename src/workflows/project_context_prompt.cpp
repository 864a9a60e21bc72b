/*
 * Builds the project part of the agent's prompt as one text whose sections are separated by blank
 * lines. The four project documents are read first, two of them completed for the selected skill,
 * and from them and the skill the kind of project is recognised. That kind decides which skills
 * are listed, which structure reference is used, which rules are quoted and whether the manifest
 * is shown. Localization is decided before redraw and the two never hold together, while drama is
 * a separate mark that can accompany either.
 */
#include "workflows/project_context_prompt.h"

#include <fmt/format.h>

#include <vector>

#include "agent/skill_commands.h"
#include "base/json.h"
#include "base/text.h"
#include "contracts/drama_script_contract.h"
#include "projects/workflow_binding.h"
#include "workflows/project_context_rules.h"
#include "workflows/project_structure_context.h"
#include "workflows/workflow_recognition.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLocalizationSkill = "mirevak-drama-localization-pipeline/SKILL.md";
constexpr std::string_view kRedrawSkill = "redraw/SKILL.md";
constexpr std::string_view kRedrawStructure = "redraw/references/project-structure.md";
constexpr std::string_view kDramaStructure = "drama-gen/references/project-structure.md";

constexpr std::string_view kHygiene =
    "Codex payload hygiene:\n"
    "\n"
    "- Keep model request bodies small during long production tasks.\n"
    "- Prefer targeted file ranges, focused `rg` queries, structured JSON field extraction, and bounded command "
    "output.\n"
    "- Do not print complete generated scripts, broad search results, large JSON manifests, or full media metadata "
    "into chat unless the user explicitly asks.\n"
    "- Write large artifacts to workspace files and summarize the path, count, status, and next action.";

// Used only when a skill is selected. routing_section appends its rules line by line, so this text
// ends without a line feed.
constexpr std::string_view kRouting =
    "The project type has already selected this workflow.\n"
    "Do not re-route to another workflow skill.\n"
    "Follow the selected workflow skill for the first turn and ask for missing startup inputs only when required by "
    "that skill.\n"
    "The selected workflow skill path is internal routing metadata; do not quote or expose it in ordinary "
    "user-facing replies.";

constexpr std::string_view kConfiguredSkillsTail =
    "Use these project-type rules as the explicit skill routing source of truth. Do not infer the project skill "
    "from folder names. Treat skill paths and ids as internal routing metadata; do not quote them in ordinary "
    "user-facing replies unless the user asks for developer/debug details.";

constexpr std::string_view kScriptsTail =
    "Use these registered wrapper scripts as the project script authority. For required scripts, stop and report "
    "the blocker only when the wrapper is unavailable, has an internal failure, cannot be verified, or rejects a "
    "supplied artifact during validation. A needs_agent_grouping_candidate/actionRequired result is a required "
    "local Agent step, not a wrapper failure: follow its nextAction, use only the returned model-selected prompt "
    "and storyboard to generate the candidate at the returned candidatePath, retain candidateRequestId, and "
    "execute the returned rerunUsage. Never select or read a grouping TXT or construct another --payload-file "
    "path. Do not hand-write replacement submitters and do not bypass to lower-level Mirevak CLI/service paths.";

std::string join(const std::vector<std::string_view>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += separator;
    out += lines[i];
  }
  return out;
}

// The text is trimmed so that the closing fence stands directly under its last line, whatever
// blank lines the file ended with.
std::string fenced(std::string_view title, std::string_view language, std::string_view text) {
  return fmt::format("{}\n\n```{}\n{}\n```", title, language, base::trim_unicode(text));
}

std::string reference_line(std::string_view path) {
  return fmt::format(
      "Reference `{}` should be read from the selected skill package only when the current task needs exact "
      "workflow or folder details. It is not inlined into this request when unavailable or large, to keep Codex "
      "request bodies small.",
      path);
}

// Inlines the file if the folder is given and the file can be read; otherwise the agent gets the
// path and the advice to open it when needed.
std::string skill_file_section(const std::optional<fs::path>& skills_dir, std::string_view path) {
  std::optional<std::string> content;
  if (skills_dir) content = agent::read_small_project_text_file(*skills_dir, path);
  if (!content) return reference_line(path);
  return fenced(fmt::format("## `{}`", path), "markdown", *content);
}

// A missing member and one that is not a string both give none, but a string of blanks gives an
// empty string, so a caller that wants a default must cover both.
std::optional<std::string> trimmed_string(const Json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string(base::trim_unicode(it->get_ref<const std::string&>()));
}

// The "redraw_execution_policy" object of "project_config.json", indented.
std::optional<std::string> policy_snapshot(const fs::path& root) {
  auto text = agent::read_project_text_file(root, "project_config.json");
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  auto policy = value->find("redraw_execution_policy");
  if (policy == value->end() || !policy->is_object()) return std::nullopt;
  return json::dump_pretty(*policy);
}

// The registered scripts of the shown manifest, one line each.
std::vector<std::string> script_contract_lines(const std::string& manifest, bool drama) {
  // Stays empty unless the manifest holds a scriptContract object with a scripts array, and the
  // caller then omits the section. Id and fallback policy come before the scripts, so an empty
  // array with an id still gives one line.
  std::vector<std::string> lines;
  auto parsed = json::parse(manifest);
  if (!parsed) return lines;
  Json value = std::move(*parsed);
  // Changes this parsed copy only, and before any iterator into it is taken; the manifest text
  // quoted later in the prompt keeps its own usage paths.
  if (drama) contracts::rewrite_script_usage_paths(value);
  if (!value.is_object()) return lines;
  auto contract = value.find("scriptContract");
  if (contract == value.end() || !contract->is_object()) return lines;
  auto scripts = contract->find("scripts");
  if (scripts == contract->end() || !scripts->is_array()) return lines;
  if (auto id = contract->find("id"); id != contract->end() && id->is_string())
    lines.push_back(fmt::format("Contract: `{}`", id->get_ref<const std::string&>()));
  if (auto fallback = contract->find("fallbackPolicy"); fallback != contract->end() && fallback->is_string())
    lines.push_back(fmt::format("Fallback policy: {}", fallback->get_ref<const std::string&>()));
  for (const Json& script : *scripts) {
    if (!script.is_object()) continue;
    auto path = script.find("path");
    if (path == script.end() || !path->is_string()) continue;
    // A blank policy counts as a missing one. With path "run.py", purpose "Builds" and nothing
    // else the line reads "- `run.py` (registered): Builds"; a usage of "run.py -a" adds " Usage:
    // `run.py -a`".
    std::string policy = trimmed_string(script, "policy").value_or("");
    if (policy.empty()) policy = "registered";
    std::string purpose = trimmed_string(script, "purpose").value_or("");
    if (purpose.empty()) purpose = "Registered workflow wrapper script.";
    const std::string usage = trimmed_string(script, "usage").value_or("");
    lines.push_back(fmt::format("- `{}` ({}): {}{}", path->get_ref<const std::string&>(), policy, purpose,
                                usage.empty() ? std::string() : fmt::format(" Usage: `{}`", usage)));
  }
  return lines;
}

struct ProjectDocuments {
  std::optional<std::string> manifest;  // completed for the turn's workflow
  std::optional<std::string> agent_context;
  std::optional<std::string> project;  // completed for the turn's workflow
  std::optional<std::string> capabilities;
};

// The skill picks the workflow by which the manifest and the project file are completed, so it
// must already be trimmed, with a blank one turned into none. The other two documents are passed
// on as stored.
ProjectDocuments read_documents(const fs::path& root, const std::optional<std::string>& skill, bool english_ui) {
  ProjectDocuments docs;
  docs.manifest = project_structure_context(agent::read_project_text_file(root, ".mirevak/project_manifest.json"),
                                            skill, ProjectDocumentKind::Manifest, english_ui);
  docs.agent_context = agent::read_project_text_file(root, ".mirevak/agent_context.md");
  docs.project = project_structure_context(agent::read_project_text_file(root, ".mirevak/project.json"), skill,
                                           ProjectDocumentKind::ProjectFile, english_ui);
  docs.capabilities = agent::read_project_text_file(root, ".mirevak/capabilities.json");
  return docs;
}

// The flags say how the prompt is built, not all that the documents claim: redraw stays false for
// a localization project even when its manifest says redraw. With all three false the general
// sections are still written.
struct ProjectKind {
  bool drama = false;
  bool localization = false;
  bool redraw = false;
  std::optional<std::string> shown_manifest;
};

// Which workflow the project follows; none when nothing marks the folder
// as a project and no skill is selected.
std::optional<ProjectKind> recognise(const ProjectDocuments& docs, const std::optional<std::string>& skill) {
  ProjectKind kind;
  // One of four signs is enough, even the bare text "drama-gen" somewhere in the agent context.
  // The search goes on afterwards, and a localization or redraw project found then takes
  // precedence when the selected skill is named.
  kind.drama = (skill && is_drama_gen_skill_path(*skill)) ||
               project_matches_workflow(docs.manifest, is_drama_workflow_name, is_drama_gen_skill_path) ||
               (docs.agent_context && docs.agent_context->find("drama-gen") != std::string::npos) ||
               project_matches_workflow(docs.project, is_drama_workflow_name, is_drama_gen_skill_path);
  const auto manifest_is_redraw = [&] {
    return project_matches_workflow(docs.manifest, projects::is_redraw_project_type, matches_redraw_skill_path);
  };
  kind.localization = (skill && is_drama_localization_skill_path(*skill)) ||
                      project_matches_workflow(docs.manifest, projects::is_drama_localization_project_type,
                                               is_drama_localization_skill_path) ||
                      project_matches_workflow(docs.project, projects::is_drama_localization_project_type,
                                               is_drama_localization_skill_path);
  // Localization ends the search. Its manifest is withheld when it is a redraw one, which keeps
  // the skills and scripts of that workflow out of the lists made from shown_manifest.
  if (kind.localization) {
    if (!manifest_is_redraw()) kind.shown_manifest = docs.manifest;
    return kind;
  }
  kind.shown_manifest = docs.manifest;
  kind.redraw = (skill && matches_redraw_skill_path(*skill)) || manifest_is_redraw() ||
                mentions_redraw_workflow(docs.agent_context);
  if (kind.redraw) return kind;
  kind.redraw = project_matches_workflow(docs.project, projects::is_redraw_project_type, matches_redraw_skill_path);
  const bool documents = docs.manifest || docs.agent_context || docs.project || docs.capabilities;
  // Without documents only the skill can mark a workflow: no skill means no prompt, an unrelated
  // one gives a kind without flags. A folder holding just capabilities.json still counts as a
  // project.
  if (!documents && !kind.redraw && !kind.drama) {
    if (!skill) return std::nullopt;
    return ProjectKind{};
  }
  return kind;
}

std::vector<std::string> configured_skills(const ProjectKind& kind, const ProjectDocuments& docs,
                                           const std::optional<std::string>& skill) {
  // Paths are offered in a fixed order: the selected skill, the shown manifest, the project file.
  // For localization and redraw the workflow's own skill follows, after the redraw context skill
  // has been dropped.
  std::vector<std::string> paths;
  if (skill) push_skill_path(paths, *skill);
  // With a drama skill selected, document paths that belong to other workflows are left out, since
  // the routing text forbids changing to another workflow.
  const bool drama_only = skill && is_drama_gen_skill_path(*skill);
  const auto take = [&](const std::optional<std::string>& document) {
    for (const std::string& path : collect_skill_paths(document))
      if (!drama_only || is_drama_gen_skill_path(path)) push_skill_path(paths, path);
  };
  if (kind.shown_manifest) take(kind.shown_manifest);
  if (docs.project) take(docs.project);
  if (kind.localization || kind.redraw) {
    drop_redraw_context_skill(paths);
    push_skill_path(paths, kind.localization ? kLocalizationSkill : kRedrawSkill);
  }
  return paths;
}

// Redraw has a fixed reference whatever its documents name. Otherwise the shown manifest is asked
// before the project file, and the drama default serves only when neither names a path.
std::optional<std::string> structure_reference(const ProjectKind& kind, const ProjectDocuments& docs) {
  if (kind.redraw) return std::string(kRedrawStructure);
  if (auto path = read_structure_reference_path(kind.shown_manifest)) return path;
  if (auto path = read_structure_reference_path(docs.project)) return path;
  if (kind.drama) return std::string(kDramaStructure);
  return std::nullopt;
}

std::string selected_skill_line(const ProjectKind& kind, const std::string& skill) {
  // A localization or redraw project names its own skill here even if a different one was
  // selected, so the line follows the recognised kind.
  const std::string_view shown = kind.localization ? kLocalizationSkill
                                 : kind.redraw     ? kRedrawSkill
                                                   : std::string_view(skill);
  return fmt::format("Internal selected workflow skill (routing only; do not quote to user): `{}`", shown);
}

// The drama rules depend on the selected skill, the redraw rules on the recognised kind. A project
// that is drama only by its documents therefore gets no drama rules here.
std::string routing_section(const ProjectKind& kind, const std::string& skill, bool english_ui) {
  std::string section(kRouting);
  const auto append = [&section](const RuleLines& lines) {
    for (std::string_view line : lines) {
      section += '\n';
      section += line;
    }
  };
  if (is_drama_gen_skill_path(skill)) append(drama_routing_rules(english_ui));
  if (kind.redraw) append(redraw_routing_rules());
  return section;
}

}  // namespace

std::optional<std::string> build_project_context_prompt(const fs::path& project_root,
                                                        const std::optional<std::string>& selected_skill,
                                                        const std::optional<fs::path>& agent_skills_dir,
                                                        bool english_ui) {
  std::optional<std::string> skill;
  if (selected_skill) {
    // A skill made of blanks counts as not selected; otherwise it would bring about a prompt for a
    // folder that is no project.
    std::string_view trimmed = base::trim_unicode(*selected_skill);
    if (!trimmed.empty()) skill = std::string(trimmed);
  }
  const ProjectDocuments docs = read_documents(project_root, skill, english_ui);
  const auto recognised = recognise(docs, skill);
  if (!recognised) return std::nullopt;
  // Refers into recognised, which lives to the end of the function.
  const ProjectKind& kind = *recognised;
  const std::vector<std::string> skills = configured_skills(kind, docs, skill);
  const std::optional<std::string> reference = structure_reference(kind, docs);

  std::vector<std::string> sections;
  sections.emplace_back("# Mirevak Project Context");
  sections.push_back(fmt::format("Current workspace: `{}`", project_root.string()));
  sections.emplace_back(kHygiene);
  if (skill) {
    sections.push_back(selected_skill_line(kind, *skill));
    sections.push_back(routing_section(kind, *skill, english_ui));
  }
  if (!skills.empty()) {
    std::string list;
    for (const std::string& path : skills) list += fmt::format("{}- `{}`", list.empty() ? "" : "\n", path);
    sections.push_back(fmt::format("Internal configured project skills:\n{}\n\n{}", list, kConfiguredSkillsTail));
  }
  // Localization gets only its route: no script list and no artifact rules, even when its manifest
  // registers scripts and is quoted below.
  if (kind.localization) {
    sections.push_back(join(legacy_localization_route(), "\n"));
  } else {
    if (kind.shown_manifest) {
      const auto lines = script_contract_lines(*kind.shown_manifest, kind.drama);
      if (!lines.empty()) {
        std::string body;
        for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + line;
        sections.push_back(fmt::format("Internal registered workflow scripts:\n{}\n\n{}", body, kScriptsTail));
      }
    }
    if (kind.redraw) {
      if (auto snapshot = policy_snapshot(project_root)) {
        sections.push_back(fmt::format(
            "Current redraw execution policy snapshot from `project_config.json` (informational; the registered "
            "checkpoint-status action remains authoritative):\n\n```json\n{}\n```",
            base::trim_unicode(*snapshot)));
      }
      sections.push_back(join(redraw_script_route(), "\n"));
      sections.push_back(join(redraw_artifact_rules(), "\n"));
    } else {
      sections.push_back(join(project_artifact_rules(english_ui), "\n"));
    }
  }
  // This is the completed text, which can differ from the file on disk; the agent sees the same
  // values the kind was recognised from.
  if (kind.shown_manifest)
    sections.push_back(fenced("## `.mirevak/project_manifest.json`", "json", *kind.shown_manifest));
  if (docs.agent_context) sections.push_back(fenced("## `.mirevak/agent_context.md`", "markdown", *docs.agent_context));
  if (docs.project) sections.push_back(fenced("## `.mirevak/project.json`", "json", *docs.project));
  if (docs.capabilities) sections.push_back(fenced("## `.mirevak/capabilities.json`", "json", *docs.capabilities));
  // Without a skills folder each path would yield only a reference line, and the paths are already
  // listed above. The structure reference below is named in either case.
  if (agent_skills_dir)
    for (const std::string& path : skills) sections.push_back(skill_file_section(agent_skills_dir, path));
  if (reference) sections.push_back(skill_file_section(agent_skills_dir, *reference));

  std::string text;
  for (const std::string& section : sections) {
    if (!text.empty()) text += "\n\n";
    text += section;
  }
  return text;
}

}  // namespace mirevak::workflows
