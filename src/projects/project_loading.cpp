/*
 * Turns a project id into the folder stored for it, and runs the redraw set-up before handing the
 * folder back, so a set-up that fails makes the load fail too. load_project gets a store handle
 * from the services and passes it to load_project_in_store, which a caller already holding a
 * handle can use directly. The remaining functions suit the fields of ProjectServices: an empty
 * set-up, the path language and a random number.
 */
#include "projects/project_loading.h"
#include "base/cause.h"
#include "projects/project_refusals.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "store/projects.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

Status prepare_nothing(const fs::path&, const std::string&, const WorkflowBinding&, bool, std::string_view) {
  return {};
}

std::string path_language_of(const ProjectServices& services) {
  return services.english_ui && services.english_ui() ? "en-US" : "zh-CN";
}

Result<std::uint32_t> secure_random_u32() {
  std::uint32_t value = 0;
  ssize_t n = 0;
  do {
    n = ::getrandom(&value, sizeof value, 0);
  } while (n < 0 && errno == EINTR);
  // A short read sets no errno, so EIO stands in for it instead of a stale value.
  if (n != static_cast<ssize_t>(sizeof value))
    return fail(AppError::message(base::with_cause(kRandomFailedText, os_error_text(n < 0 ? errno : EIO))));
  return value;
}

Status ensure_redraw_project_binding(const ProjectServices& services, const store::ProjectRecord& record) {
  const std::string type = record.projectType.value_or("");
  const std::string skill = record.workflowSkillPath.value_or("");
  std::vector<std::string> skills;
  if (!skill.empty()) skills.push_back(skill);
  // This must precede the redraw test, which a localization type paired with a redraw skill path
  // would pass.
  if (is_drama_localization_project_type(type) || is_legacy_localization_skill_path(skill)) return {};
  if (!is_redraw_project_binding(type, skill, skills)) return {};
  std::error_code ec;
  // A missing folder is no error: the load goes on and returns the stored path.
  if (!fs::is_directory(record.path, ec)) return {};
  WorkflowBinding binding;
  binding.projectType = type.empty() ? "redraw" : type;
  binding.workflowTitle = "转绘视频";
  binding.workflowSkillPath = skill.empty() ? "redraw/SKILL.md" : skill;
  binding.skillPaths = {binding.workflowSkillPath};
  return services.prepare_workspace(record.path, record.name, binding, false, "zh-CN");
}

Result<fs::path> load_project_in_store(const ProjectServices& services, const store::Database& database,
                                       std::string_view project_id) {
  auto record = MV_TRY(store::get_project(database, project_id));
  if (!record) return fail(AppError::invalid_input(std::string(kProjectMissingText)));
  MV_TRY(ensure_redraw_project_binding(services, *record));
  return fs::path(record->path);
}

Result<fs::path> load_project(const ProjectServices& services, std::string_view project_id) {
  const store::Database database = MV_TRY(services.database());
  return load_project_in_store(services, database, project_id);
}

}  // namespace mirevak::projects
