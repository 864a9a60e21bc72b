/*
 * Declares the functions behind the page's project and workspace commands, and those that find a
 * path for someone else to open or grant. Functions that work on one project take its id and look
 * up the folder themselves, so a caller never passes a project folder. An optional argument stands
 * for a field the page may leave out, and each function settles what that means. `path_language`,
 * `config_dir` and `recordings_dir` are supplied by the command table, not by the page. Failures
 * come back in the Result.
 */
#pragma once
// The bodies of the project and workspace commands: each loads what it
// needs itself (the store, the project's folder) and runs on the blocking
// pool. The open commands answer the path to open; their command hands it
// to the system's opener afterwards.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "projects/asset_grant.h"
#include "projects/git_status.h"
#include "projects/local_file_metadata.h"
#include "projects/project_services.h"
#include "projects/workspace_listing.h"
#include "projects/workspace_preview.h"
#include "store/project_record.h"

namespace mirevak::projects {

using OptText = std::optional<std::string>;
using OptTexts = std::optional<std::vector<std::string>>;

// May write to the store as well, since missing workflow bindings are filled in while listing.
Result<std::vector<store::ProjectRecord>> project_list(const ProjectServices& s);
// A missing or blank name becomes "Untitled project". When the folder name is taken a number is
// added, while the display name stays as it is.
Result<store::ProjectRecord> project_create(const ProjectServices& s, const OptText& name, const OptText& project_type,
                                            const OptText& workflow_skill_path, const OptTexts& workflow_skill_paths,
                                            const std::string& path_language);
// Makes a fresh session folder in the workspace and stores it without a workflow.
Result<store::ProjectRecord> project_create_managed_workspace(const ProjectServices& s);
// The path must be absolute and name an existing folder that is not the file system's root. The
// name and the path go to the store as given.
Result<store::ProjectRecord> project_add(const ProjectServices& s, const std::string& name, const std::string& path,
                                         const OptText& project_type, const OptText& workflow_skill_path,
                                         const OptTexts& workflow_skill_paths, const std::string& path_language);
// A path that is not blank must pass the same check as in project_add, and a refusal comes before
// any change.
Result<store::ProjectRecord> project_update(const ProjectServices& s, const std::string& project_id,
                                            const OptText& name, const OptText& path);
// Takes only the id and does not look at the project's folder itself.
Result<bool> project_delete(const ProjectServices& s, const std::string& project_id);

Result<std::vector<WorkspaceEntry>> project_list_workspace_entries(const ProjectServices& s,
                                                                   const std::string& project_id, const OptText& path);
// Takes no path: the index starts from the project folder.
Result<std::vector<WorkspaceEntry>> project_collect_workspace_index(const ProjectServices& s,
                                                                    const std::string& project_id);
// `as_document`: the text is a project document the page reads whole
// (TextLimit::Document), not a preview for the viewer.
Result<WorkspaceFilePreview> project_read_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                         const std::string& path,
                                                         const std::optional<bool>& as_document = std::nullopt);
// `as_document` chooses the text limit as it does for reading.
Result<WorkspaceFilePreview> project_write_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                          const std::string& path, const std::string& content,
                                                          const OptText& expected_version = std::nullopt,
                                                          const std::optional<bool>& as_document = std::nullopt);
// `content_base64` is the file's content in Base64. Leaving out `if_absent` is the same as passing
// false.
Result<WorkspaceEntry> project_create_workspace_file(const ProjectServices& s, const std::string& project_id,
                                                     const std::string& file_name, const OptText& target_directory,
                                                     const std::string& content_base64,
                                                     const std::optional<bool>& if_absent = std::nullopt);
// `config_dir` is handed on to the copy along with the source path.
Result<WorkspaceEntry> project_copy_file_into_workspace(const ProjectServices& s, const std::string& project_id,
                                                        const std::string& source_path, const OptText& target_directory,
                                                        const std::filesystem::path& config_dir);
Result<WorkspaceGitStatus> project_get_workspace_git_status(const ProjectServices& s, const std::string& project_id);

// The paths the three open commands hand to the opener.
Result<std::filesystem::path> workspace_folder_to_open(const ProjectServices& s, const std::string& project_id,
                                                       const OptText& path);
// Refuses anything but a regular file, so a folder inside the project is not answered here.
Result<std::filesystem::path> workspace_file_to_open(const ProjectServices& s, const std::string& project_id,
                                                     const std::string& path);
// Answers a folder, though the path given is required and may not be left out.
Result<std::filesystem::path> workspace_path_folder_to_open(const ProjectServices& s, const std::string& project_id,
                                                            const std::string& path);

// The file project_allow_asset_file may grant: the registered projects'
// folders are read from the store.
Result<std::filesystem::path> asset_file_to_allow(const ProjectServices& s, const std::filesystem::path& config_dir,
                                                  const std::optional<std::filesystem::path>& recordings_dir,
                                                  const std::string& path);

}  // namespace mirevak::projects
