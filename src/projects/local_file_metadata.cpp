/*
 * Resolves a path, reads the metadata of what it leads to and copies that into a record with its
 * times as text; a failure of either step is returned.
 */
#include "projects/local_file_metadata.h"

#include "projects/file_info.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"

namespace mirevak::projects {

Result<LocalFileMetadata> local_file_metadata(const std::string& path) {
  if (path.empty()) return fail(AppError::invalid_input(std::string(kFilePathEmptyText)));
  const std::filesystem::path canonical = MV_TRY(canonicalize_path(path));
  const FileInfo info = MV_TRY(file_info(canonical));
  LocalFileMetadata metadata;
  metadata.path = path_text(canonical);
  // The root "/" has no filename, so its path serves as the name.
  metadata.name = canonical.has_filename() ? path_text(canonical.filename()) : metadata.path;
  metadata.isDir = info.is_dir;
  if (!info.is_dir) metadata.size = info.size;
  metadata.createdAt = file_created_text(info);
  metadata.modifiedAt = file_modified_text(info);
  return metadata;
}

}  // namespace mirevak::projects
