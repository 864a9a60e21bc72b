#pragma once
// Changing files of a project folder from the page: saving the editor's
// text over an existing file, storing an attachment sent as Base64, and
// importing a local file under a free name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "projects/file_info.h"
#include "projects/project_refusals.h"
#include "projects/workspace_listing.h"
#include "projects/workspace_preview.h"

namespace mirevak::projects {

inline constexpr std::uint64_t kThumbnailLimit = 4'194'304;

// A video grouping plan of either path language
// ("视频片段/分组方案/ep<digits> 视频分组方案.json",
// "video-clips/grouping-plans/ep<digits>-video-grouping-plan.json" or
// "...-grouping-plan.json"; ASCII case ignored), which only the workflow's
// guarded saver may write.
bool is_guarded_grouping_plan(std::string_view path);

// Refuses a write that would reach a grouping plan, judged on the
// normalised text asked for and on the project-relative path of `target`
// (where the write really lands, links resolved) below the canonical root.
Status refuse_grouping_plan(const std::filesystem::path& root, std::string_view asked,
                            const std::filesystem::path& target);

// Replaces the whole content of an existing regular file (never a DOCX or a
// grouping plan) and answers its new preview. With `expected_version` (a
// preview's version) only while the file still holds the bytes read then:
// a file changed or removed meanwhile is kept (base::file_changed_error).
// The answer reads the written text as `limit` says. A folder on the way
// that is something else is refused by its name in the project.
Result<WorkspaceFilePreview> write_workspace_file(const std::filesystem::path& project_dir, std::string_view path,
                                                  const std::string& content,
                                                  const std::optional<std::string>& expected_version = std::nullopt,
                                                  TextLimit limit = TextLimit::Preview);

// Stores the decoded bytes as `file_name` (a plain name) in a folder of the
// project (its missing folders made inside the project), replacing a file of that name, or with
// `only_if_absent` failing (base::file_exists_error) when anything has it.
Result<WorkspaceEntry> write_workspace_file_base64(const std::filesystem::path& project_dir,
                                                   const std::string& file_name, const std::string& content_base64,
                                                   const std::optional<std::string>& target_directory,
                                                   bool only_if_absent = false);

// Copies a local file into a folder of the project (created when missing)
// under the first free name; a file already there with the same bytes is
// answered instead of a copy. Files of the configuration directory are
// refused: a copy would hand its secrets to the page.
Result<WorkspaceEntry> copy_file_into_workspace(const std::filesystem::path& project_dir,
                                                const std::string& source_path,
                                                const std::optional<std::string>& target_directory,
                                                const std::filesystem::path& config_dir);

// The name itself for n = 0, else "stem (n).ext" / "stem (n)".
std::string numbered_name(const std::string& name, std::uint64_t n);

// Whether the open file `existing` is a regular file holding exactly the
// bytes of the open file `source` (`source_size` of them).
bool same_file_contents(int source, std::uint64_t source_size, int existing);

// The image `name` of the open folder as a "data:" URL, for images of at
// most 4 MiB (by `info` and by what is read: a regular file opened without
// blocking, never through a link). `file` names it in errors.
std::optional<std::string> image_thumbnail_data_url(int folder, const std::string& name,
                                                    const std::filesystem::path& file, const FileInfo& info);

}  // namespace mirevak::projects
