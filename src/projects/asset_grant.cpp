#include "projects/asset_grant.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/fs.h"
#include "base/path_containment.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "projects/workspace_preview.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

AppError refused(std::string_view reason) {
  return AppError::message(std::string(kGrantFailedText) + ": " + std::string(reason));
}

bool within_existing(const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  return !ec && base::is_within(canonical, file);
}

}  // namespace

bool is_in_config_dir(const fs::path& config_dir, const fs::path& file) {
  return !config_dir.empty() && within_existing(config_dir, file);
}

Result<bool> is_config_dir_file(const fs::path& config_dir, int fd, const fs::path& shown) {
  if (config_dir.empty()) return false;
  if (is_in_config_dir(config_dir, MV_TRY(base::path_of_open_file(fd, shown)))) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(io_error_at(shown.string(), errno));
  // A file of one name reached through the mount the folder is on has that
  // name alone, outside the folder: only a file of more names (a hard link)
  // or one reached through another mount (a bind mount) is looked for in it.
  const base::UniqueFd folder(::open(config_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  const auto file_mount = base::mount_of(fd);
  if (st.st_nlink <= 1 && file_mount && file_mount == base::mount_of(folder.get())) return false;
  return base::folder_tree_holds(config_dir, st);
}

Result<fs::path> media_file_to_grant(const std::string& path, const MediaGrantScope& scope) {
  const std::string trimmed(base::trim_unicode(path));
  if (trimmed.empty()) return fail(AppError::message(std::string(kFilePathEmptyText)));
  auto canonical = canonicalize_path(trimmed);
  if (!canonical) return fail(refused(canonical.error().display()));
  // The file itself is judged from here on (O_PATH: nothing of it is read,
  // and no lease or pipe is waited on).
  const base::UniqueFd file(::open(canonical->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
    return fail(refused(io_error_at(canonical->string(), errno).display()));
  if (!S_ISREG(st.st_mode)) return fail(refused(kNotAFileText));
  const std::string_view kind = preview_kind_of(canonical->filename().native()).kind;
  if (kind != "image" && kind != "audio" && kind != "video") return fail(refused(kNotMediaText));
  auto in_config = is_config_dir_file(scope.config_dir, file.get(), *canonical);
  if (!in_config) return fail(refused(in_config.error().display()));
  if (*in_config) return fail(refused(kGrantConfigFileText));
  bool allowed = scope.recordings_dir && within_existing(*scope.recordings_dir, *canonical);
  for (const fs::path& folder : scope.project_folders) {
    if (allowed) break;
    allowed = within_existing(folder, *canonical);
  }
  // What the user attached from outside: the very file (by its identity,
  // whatever path the page names it by), or a file below a folder attached.
  for (const AttachedFromOutside& attached : scope.attached) {
    if (allowed) break;
    if (attached.is_directory) {
      allowed = within_existing(attached.path, *canonical);
      continue;
    }
    const base::UniqueFd there(::open(attached.path.c_str(), O_PATH | O_CLOEXEC));
    struct stat seen {};
    allowed =
        there.get() >= 0 && ::fstat(there.get(), &seen) == 0 && seen.st_dev == st.st_dev && seen.st_ino == st.st_ino;
  }
  if (!allowed) return fail(refused(kGrantOutsideText));
  return *canonical;
}

}  // namespace mirevak::projects
