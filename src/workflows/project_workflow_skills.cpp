/*
 * Decides which workflow skills go with a turn and edits the selected list to fit. A turn's skill
 * path that names localization or redraw settles the route; failing that, the project's documents
 * under the working folder are read. The route first drops the rival skill and then adds its own,
 * and the drama skill is handled apart from the route.
 */
#include "workflows/project_workflow_skills.h"

#include "agent/skill_commands.h"
#include "projects/workflow_binding.h"
#include "workflows/workflow_recognition.h"

namespace mirevak::workflows {

namespace {

enum class SkillRoute { None, Localization, Redraw };

constexpr std::string_view kManifest = ".mirevak/project_manifest.json";
constexpr std::string_view kProjectFile = ".mirevak/project.json";
constexpr std::string_view kAgentContext = ".mirevak/agent_context.md";

SkillRoute route_of_documents(const std::filesystem::path& cwd) {
  const auto manifest = agent::read_project_text_file(cwd, kManifest);
  const auto project = agent::read_project_text_file(cwd, kProjectFile);
  auto localization = [](const std::optional<std::string>& document) {
    return project_matches_workflow(document, projects::is_drama_localization_project_type,
                                    is_drama_localization_skill_path);
  };
  // Localization is tried on both documents before redraw is tried on either. A manifest that
  // matches redraw beside a project file that matches localization therefore gives the
  // localization route.
  if (localization(manifest) || localization(project)) return SkillRoute::Localization;
  auto redraw = [](const std::optional<std::string>& document) {
    return project_matches_workflow(document, projects::is_redraw_project_type, matches_redraw_skill_path);
  };
  if (redraw(manifest) || mentions_redraw_workflow(agent::read_project_text_file(cwd, kAgentContext)) ||
      redraw(project))
    return SkillRoute::Redraw;
  return SkillRoute::None;
}

}  // namespace

std::optional<std::vector<records::CodexSkillReference>> project_workflow_context(
    const std::optional<std::string>& workflow_skill_path, const std::filesystem::path& cwd,
    std::optional<std::vector<records::CodexSkillReference>> selection) {
  bool drama = false;
  SkillRoute route = SkillRoute::None;
  if (workflow_skill_path) {
    drama = is_drama_gen_skill_path(*workflow_skill_path);
    if (is_drama_localization_skill_path(*workflow_skill_path)) {
      route = SkillRoute::Localization;
    } else if (matches_redraw_skill_path(*workflow_skill_path)) {
      route = SkillRoute::Redraw;
    }
  }
  // A drama path alone does not settle the route, so a drama turn inside a redraw project can end
  // up with both the drama and the redraw skill.
  if (route == SkillRoute::None) route = route_of_documents(cwd);

  const bool given = selection.has_value();
  std::vector<records::CodexSkillReference> skills =
      std::move(selection).value_or(std::vector<records::CodexSkillReference>{});
  bool added = false;
  if (drama) added |= push_unique_skill_reference(skills, "drama-gen", "drama-gen/SKILL.md");
  if (route == SkillRoute::Localization) {
    drop_redraw_skill(skills);
    added |= push_unique_skill_reference(skills, "mirevak-drama-localization-pipeline",
                                         "mirevak-drama-localization-pipeline/SKILL.md");
  } else if (route == SkillRoute::Redraw) {
    drop_localization_skill(skills);
    added |= push_unique_skill_reference(skills, "redraw", "redraw/SKILL.md");
  }
  // A selection that was passed in comes back even when it is empty or dropping a skill emptied
  // it, so the caller can tell it from no selection.
  if (!given && !added) return std::nullopt;
  return skills;
}

}  // namespace mirevak::workflows
