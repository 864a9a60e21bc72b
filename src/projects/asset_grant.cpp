#include "projects/asset_grant.h"
#include "base/cause.h"

#include <system_error>

#include "base/path_containment.h"
#include "base/text.h"
#include "projects/file_info.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "projects/workspace_preview.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

AppError refused(std::string_view reason) { return AppError::message(base::with_cause(kGrantFailedText, reason)); }

bool within_existing(const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  return !ec && base::is_within(canonical, file);
}

}  // namespace

bool is_in_config_dir(const fs::path& config_dir, const fs::path& file) {
  return !config_dir.empty() && within_existing(config_dir, file);
}

Result<fs::path> media_file_to_grant(const std::string& path, const MediaGrantScope& scope) {
  const std::string trimmed(base::trim_unicode(path));
  if (trimmed.empty()) return fail(AppError::message(std::string(kFilePathEmptyText)));
  auto canonical = canonicalize_path(trimmed);
  if (!canonical) return fail(refused(canonical.error().display()));
  auto info = file_info(*canonical);
  if (!info) return fail(refused(info.error().display()));
  if (!info->is_regular) return fail(refused(kNotAFileText));
  const std::string_view kind = preview_kind_of(canonical->filename().native()).kind;
  if (kind != "image" && kind != "audio" && kind != "video") return fail(refused(kNotMediaText));
  if (is_in_config_dir(scope.config_dir, *canonical)) return fail(refused(kGrantConfigFileText));
  bool allowed = scope.recordings_dir && within_existing(*scope.recordings_dir, *canonical);
  for (const fs::path& folder : scope.project_folders) {
    if (allowed) break;
    allowed = within_existing(folder, *canonical);
  }
  if (!allowed) return fail(refused(kGrantOutsideText));
  return *canonical;
}

}  // namespace mirevak::projects
