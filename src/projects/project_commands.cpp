/*
 * Carries out the project and workspace commands by fetching what each needs and passing it to the
 * store, lifecycle, listing, preview and writing functions. Bodies that work on a project's files
 * turn its id into a folder through load_project first; the others mostly start from the database.
 * A failure in such a step ends the command at once through MV_TRY. The functions that answer a
 * path only find and check it, and leave opening or granting to their caller.
 */
#include "projects/project_commands.h"

#include <system_error>

#include "base/files_within.h"
#include "base/text.h"
#include "projects/project_lifecycle.h"
#include "projects/project_loading.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "projects/workspace_writing.h"
#include "store/attached_paths.h"
#include "store/projects.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {
// A missing flag counts as false, so only an explicit true gives the document limit. Reading and
// writing both choose their limit here and so treat the flag alike.
TextLimit text_limit(const std::optional<bool>& as_document) {
  return as_document.value_or(false) ? TextLimit::Document : TextLimit::Preview;
}
}  // namespace

// Not a pure read: list_projects may store workflow bindings that older records lack before it
// answers.
Result<std::vector<store::ProjectRecord>> project_list(const ProjectServices& s) {
  const store::Database db = MV_TRY(s.database());
  return list_projects(s, db);
}

// The folder is made on disk before the record is stored; create_project keeps that order.
// `path_language` matters only when the workflow binding turns out complete.
Result<store::ProjectRecord> project_create(const ProjectServices& s, const OptText& name, const OptText& project_type,
                                            const OptText& workflow_skill_path, const OptTexts& workflow_skill_paths,
                                            const std::string& path_language) {
  const store::Database db = MV_TRY(s.database());
  return create_project(s, db, name, project_type, workflow_skill_path, workflow_skill_paths, path_language);
}

// Takes nothing from the page: the folder name and the display name are both made from the clock,
// the folder's also from a random number.
Result<store::ProjectRecord> project_create_managed_workspace(const ProjectServices& s) {
  const store::Database db = MV_TRY(s.database());
  return create_managed_project_dir(s, db);
}

// The path needs no check here, because add_project runs check_folder_to_add before it stores
// anything.
Result<store::ProjectRecord> project_add(const ProjectServices& s, const std::string& name, const std::string& path,
                                         const OptText& project_type, const OptText& workflow_skill_path,
                                         const OptTexts& workflow_skill_paths, const std::string& path_language) {
  const store::Database db = MV_TRY(s.database());
  return add_project(s, db, name, path, project_type, workflow_skill_path, workflow_skill_paths, path_language);
}

// The path is checked before the database is asked for, so a refused path leaves the name
// unchanged as well.
Result<store::ProjectRecord> project_update(const ProjectServices& s, const std::string& project_id,
                                            const OptText& name, const OptText& path) {
  // A blank path keeps the stored one; any other is held to the rule that
  // admitted the project in the first place.
  if (path && !base::is_blank(*path)) MV_TRY(check_folder_to_add(*path));
  const store::Database db = MV_TRY(s.database());
  return store::update_project(db, project_id, name, path);
}

// The id goes straight to the store; the project's folder is neither loaded nor looked at here.
Result<bool> project_delete(const ProjectServices& s, const std::string& project_id) {
  const store::Database db = MV_TRY(s.database());
  return store::delete_project(db, project_id);
}

// A missing path is passed on as missing, and the listing decides what it stands for.
Result<std::vector<WorkspaceEntry>> project_list_workspace_entries(const ProjectServices& s,
                                                                   const std::string& project_id, const OptText& path) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return list_workspace_entries(folder, path);
}

Result<std::vector<WorkspaceEntry>> project_collect_workspace_index(const ProjectServices& s,
                                                                    const std::string& project_id) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return collect_workspace_index(folder);
}

Result<WorkspaceFilePreview> project_read_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                         const std::string& path,
                                                         const std::optional<bool>& as_document) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return read_workspace_file_preview(folder, path, text_limit(as_document));
}

// Answers the same kind of preview as a read and picks its limit the same way. `expected_version`
// goes on untouched, also when it is missing.
Result<WorkspaceFilePreview> project_write_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                          const std::string& path, const std::string& content,
                                                          const OptText& expected_version,
                                                          const std::optional<bool>& as_document) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return write_workspace_file(folder, path, content, expected_version, text_limit(as_document));
}

// The writer takes the content before the target folder, the reverse of the order here. A missing
// `if_absent` counts as false.
Result<WorkspaceEntry> project_create_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                     const std::string& file_name, const OptText& target_directory,
                                                     const std::string& content_base64,
                                                     const std::optional<bool>& if_absent) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return write_workspace_file_base64(folder, file_name, content_base64, target_directory, if_absent.value_or(false));
}

// The source is passed on as the text received and is not resolved against the project folder
// here.
Result<WorkspaceEntry> project_copy_file_into_workspace(const ProjectServices& s, const std::string& project_id,
                                                        const std::string& source_path, const OptText& target_directory,
                                                        const fs::path& config_dir) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return copy_file_into_workspace(folder, source_path, target_directory, config_dir);
}

Result<WorkspaceGitStatus> project_get_workspace_git_status(const ProjectServices& s, const std::string& project_id) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return workspace_git_status(folder);
}

Result<fs::path> workspace_folder_to_open(const ProjectServices& s, const std::string& project_id,
                                          const OptText& path) {
  // Two steps can fail in this line: finding the project, then resolving its folder to a canonical
  // path.
  const fs::path root = MV_TRY(canonicalize_path(MV_TRY(load_project(s, project_id))));
  // The view must not outlive the text it trims: value_or gives a temporary.
  const std::string given = path.value_or("");
  const std::string_view trimmed = base::trim_unicode(given);
  // A missing, an empty and an all-blank path end up alike: each opens the project folder itself.
  if (trimmed.empty()) return root;
  return workspace_path_folder(root, trimmed);
}

// The path is resolved against the canonical root, made relative to it again and opened from
// there, since open_file_within takes a root and a path below it.
Result<fs::path> workspace_file_to_open(const ProjectServices& s, const std::string& project_id,
                                        const std::string& path) {
  const fs::path root = MV_TRY(canonicalize_path(MV_TRY(load_project(s, project_id))));
  const fs::path target = MV_TRY(resolve_workspace_path(root, path));
  // Judged on the file opened by descriptors from the project folder.
  const auto opened = MV_TRY(base::open_file_within(root, MV_TRY(relative_path_in_project(root, target))));
  // Nothing opened and something other than a regular file, such as a folder, get the same
  // refusal. The test for an empty answer must come first, because the second half reads the
  // descriptor.
  if (!opened || !MV_TRY(open_file_info(opened->fd.get(), opened->path)).is_regular)
    return fail(AppError::invalid_input(std::string(kNotAFileText)));
  // Answers the path recorded with the opened file, not the resolved target.
  return opened->path;
}

// The path is required, so there is no fallback to the project folder as in
// workspace_folder_to_open.
Result<fs::path> workspace_path_folder_to_open(const ProjectServices& s, const std::string& project_id,
                                               const std::string& path) {
  const fs::path folder = MV_TRY(load_project(s, project_id));
  return workspace_path_folder(folder, path);
}

// Gathers the places a grant may come from and leaves the decision to media_file_to_grant. The
// scope is rebuilt on each call, so a project added or removed counts from the next request on.
Result<fs::path> asset_file_to_allow(const ProjectServices& s, const fs::path& config_dir,
                                     const std::optional<fs::path>& recordings_dir, const std::string& path) {
  // Refused before the database is touched.
  if (base::is_blank(path)) return fail(AppError::message(std::string(kFilePathEmptyText)));
  const store::Database db = MV_TRY(s.database());
  MediaGrantScope scope;
  // The request names no project, so the folders of all registered projects go into the scope.
  for (const auto& project : MV_TRY(store::list_all_projects(db))) scope.project_folders.emplace_back(project.path);
  // The directory flag travels with each attached path, so that a folder and a single file can be
  // told apart.
  for (auto& attached : MV_TRY(store::list_attached_paths(db)))
    scope.attached.push_back({std::move(attached.path), attached.is_directory});
  // May be empty, and then the scope has no recordings folder.
  scope.recordings_dir = recordings_dir;
  scope.config_dir = config_dir;
  return media_file_to_grant(path, scope);
}

}  // namespace mirevak::projects
