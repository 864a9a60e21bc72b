#include "projects/workspace_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "base/base64.h"
#include "base/cause.h"
#include "base/checked_join.h"
#include "base/fd_write.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/path_containment.h"
#include "base/replace_if_unchanged.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "projects/asset_grant.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "projects/utf8_file.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0644;

using Fd = base::UniqueFd;

// What a file replacing `name` keeps of it: its permission bits, and its
// owner and group where the program may give them. A new file gets
// kNewFileMode and the program's own.
struct Kept {
  mode_t mode = kNewFileMode;
  std::optional<base::FileOwner> owner;
};

Kept kept_of(int folder_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    return {st.st_mode & 07777, base::FileOwner{st.st_uid, st.st_gid}};
  return {};
}

// The folder `folder` (a canonical path below the canonical root, as the
// checked joins answer it) open by descriptors from the root, so that what
// is written next lands in the folder that was checked.
Result<base::FolderWithin> open_checked_folder(const fs::path& root, const fs::path& folder) {
  return base::open_folder_within(root, MV_TRY(relative_path_in_project(root, folder)), {.follow_final_link = true});
}

// The entry of file `name` in the open folder `folder` (at `folder_path`
// below the root), with its thumbnail read through the same descriptor.
Result<WorkspaceEntry> entry_for(const fs::path& root, int folder, const fs::path& folder_path, const std::string& name,
                                 const FileInfo& info) {
  const fs::path file = folder_path / name;
  WorkspaceEntry entry;
  entry.name = path_text(name);
  entry.path = MV_TRY(relative_path_in_project(root, file));
  entry.isDir = false;
  entry.size = info.size;
  entry.modifiedAt = file_modified_text(info);
  entry.thumbnailDataUrl = image_thumbnail_data_url(folder, name, file, info);
  return entry;
}

// A walk to something in `folder` (a project-relative path) refused
// because a folder on the way is not one: the refusal names, inside the
// project, the first of them that something else stands in place of, as a
// walk that makes folders does.
AppError naming_blocked_folder(const fs::path& root, std::string_view folder, AppError error) {
  if (error.kind != AppError::Kind::Io || error.source != os_error_text(ENOTDIR)) return error;
  std::string prefix;
  for (const auto& part : fs::path(normalize_relative_path(folder))) {
    prefix += (prefix.empty() ? "" : "/") + part.string();
    const auto opened = base::open_folder_within(root, prefix, {.follow_final_link = true});
    if (!opened && opened.error().kind == AppError::Kind::Io && opened.error().source == os_error_text(ENOTDIR))
      return base::folder_blocked_error(prefix);
  }
  return error;
}

// The folder, inside the project, that a folder-blocked refusal names.
std::string blocked_folder(const AppError& error) {
  return error.text.substr(std::min(error.text.size(), base::kFolderBlockedText.size() + 2));
}

// The folder a file is stored or imported into, where something else
// stands in place of it or of a folder on its way: that one is named.
AppError naming_target_not_folder(AppError error) {
  if (!base::is_folder_blocked(error)) return error;
  const std::string folder = blocked_folder(error);
  return AppError::invalid_input(base::with_cause(kTargetNotFolderText, folder));
}

// An import's folder that cannot be made because a file stands at its name
// or on its way fails as making any folder there does: with the folder
// asked for and the system's reason (EEXIST for a file at the folder's own
// name, ENOTDIR for one on the way).
AppError making_import_folder_failed(const fs::path& root, const std::string& directory, AppError error) {
  if (!base::is_folder_blocked(error)) return error;
  const auto joined = join_within_project(root, directory);
  if (!joined) return error;
  const std::string blocked = blocked_folder(error);
  const auto asked = relative_path_in_project(root, *joined);
  return io_error_at(joined->string(), asked && *asked == blocked ? EEXIST : ENOTDIR);
}

// A folder of the project that must exist, opened by descriptors.
Result<base::FolderWithin> existing_folder(const fs::path& root, const fs::path& folder) {
  auto opened = open_checked_folder(root, folder);
  if (!opened) return fail(naming_blocked_folder(root, MV_TRY(relative_path_in_project(root, folder)), opened.error()));
  return opened;
}

// Makes the folders of `directory` (below the root) that are missing, each
// by mkdirat in the folder before it, so none is ever made outside.
Status make_missing_folders(const fs::path& root, const std::string& directory) {
  if (base::is_blank(directory)) return {};
  const fs::path joined = MV_TRY(join_within_project(root, directory));
  MV_TRY(base::make_folder_within(root, MV_TRY(relative_path_in_project(root, joined))));
  return {};
}

// The folder a new file goes in, open by descriptors; the folders missing on
// its way are made inside the project (a prompt saved beside definitions
// that were never written has no folder yet). A file standing where one of
// them belongs is refused by name.
Result<base::FolderWithin> folder_for_new_file(const fs::path& root, const std::string& directory) {
  auto checked = join_and_check_in_project(root, directory);
  if (!checked && checked.error().kind == AppError::Kind::Io &&
      (checked.error().source == os_error_text(ENOENT) || checked.error().source == os_error_text(ENOTDIR))) {
    MV_TRY(make_missing_folders(root, directory));
    checked = join_and_check_in_project(root, directory);
  }
  return existing_folder(root, MV_TRY(std::move(checked)));
}

// A plain file name: no separator, no drive or network prefix, not "." or "..".
bool is_plain_file_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  const bool drive =
      name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  return !drive;
}

// Copies the first `size` bytes of the open file `in` (at most: it may have
// shrunk) into name `name` of the open folder, which must not exist yet
// (never through a link). A source that keeps growing meanwhile is copied
// as it was judged, not for as long as its writer goes on. Answers false
// when something has the name.
Result<bool> copy_to_new_file(int in, std::uint64_t size, int folder_fd, const std::string& name,
                              const fs::path& target, mode_t mode) {
  Fd out(::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) {
    if (errno == EEXIST) return false;
    return fail(io_error_at(target.string(), errno));
  }
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const std::uint64_t left = size - std::min<std::uint64_t>(size, static_cast<std::uint64_t>(at));
    const ssize_t n = left == 0 ? 0 : ::pread(in, buffer.data(), std::min<std::uint64_t>(left, buffer.size()), at);
    if (n < 0 && errno == EINTR) continue;
    const int error =
        n < 0 ? errno : base::write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (error != 0) {
      ::unlinkat(folder_fd, name.c_str(), 0);
      return fail(io_error_at(target.string(), error));
    }
    if (n == 0) return true;
    at += n;
  }
}

std::optional<std::string_view> thumbnail_mime(std::string_view file_name) {
  const PreviewKind kind = preview_kind_of(file_name);
  if (kind.kind != "image" || kind.mime == "image/svg+xml" || kind.mime == "image/x-icon") return std::nullopt;
  return kind.mime;
}

}  // namespace

bool is_guarded_grouping_plan(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  std::string_view k = key;
  while (k.starts_with("./")) k.remove_prefix(2);
  const std::string lowered = base::ascii_lowercase(k);
  // Each layout's plan name: folder and "ep", the episode's digits, the end.
  struct PlanName {
    std::string_view prefix, suffix;
  };
  static constexpr std::array<PlanName, 3> kPlans = {{
      {"视频片段/分组方案/ep", " 视频分组方案.json"},
      {"video-clips/grouping-plans/ep", "-video-grouping-plan.json"},
      {"video-clips/grouping-plans/ep", "-grouping-plan.json"},
  }};
  return std::any_of(kPlans.begin(), kPlans.end(), [&](const PlanName& plan) {
    if (lowered.size() <= plan.prefix.size() + plan.suffix.size()) return false;
    if (!lowered.starts_with(plan.prefix) || !lowered.ends_with(plan.suffix)) return false;
    const std::string_view digits =
        std::string_view(lowered).substr(plan.prefix.size(), lowered.size() - plan.prefix.size() - plan.suffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

Status refuse_grouping_plan(const fs::path& root, std::string_view asked, const fs::path& target) {
  const std::string reached = MV_TRY(relative_path_in_project(root, target));
  if (is_guarded_grouping_plan(normalize_relative_path(asked)) || is_guarded_grouping_plan(reached))
    return fail(AppError::invalid_input(std::string(kGroupingPlanText)));
  return {};
}

namespace {

// A file whose bytes are not UTF-8 is only ever shown with U+FFFD in place
// of what cannot be read; text saved over it would destroy those bytes. A
// save against a version the file no longer holds is refused as changed
// (what the page answers by showing the file anew).
Status refuse_replacing_non_utf8(const base::PlaceWithin& place, const std::optional<std::string>& expected_version) {
  const auto opened = base::open_at_place(place, O_RDONLY | O_NONBLOCK);
  if (!opened) return fail(base::replaced_file_open_error(opened.error(), place.path));
  if (MV_TRY(is_utf8_file(opened->get(), place.path))) return {};
  if (expected_version && !MV_TRY(base::holds_version(opened->get(), *expected_version, place.path)))
    return fail(base::file_changed_error());
  return fail(AppError::invalid_input(std::string(kNotUtf8Text)));
}

}  // namespace

Result<WorkspaceFilePreview> write_workspace_file(const fs::path& project_dir, std::string_view path,
                                                  const std::string& content,
                                                  const std::optional<std::string>& expected_version, TextLimit limit) {
  // The text alone is judged before the disk is touched; the place the
  // write reaches once links are resolved, after.
  if (is_guarded_grouping_plan(normalize_relative_path(path)))
    return fail(AppError::invalid_input(std::string(kGroupingPlanText)));
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  // One walk by descriptors reaches the file, and what it judges and
  // replaces is what the walk reached: a folder on the way that is a link
  // out of the project at that moment is refused as outside it (the file
  // may well be unchanged), while a file read once and gone now (or its
  // folder) changed since the read as much as one rewritten.
  auto walked = base::open_place_within(root, path, {.follow_final_link = true});
  if (!walked && expected_version && walked.error().kind == AppError::Kind::Io &&
      walked.error().source == os_error_text(ENOENT))
    return fail(base::file_changed_error());
  if (!walked) {
    const std::string asked = normalize_relative_path(path);
    const std::size_t slash = asked.rfind('/');
    return fail(naming_blocked_folder(root, slash == std::string::npos ? "" : asked.substr(0, slash), walked.error()));
  }
  const base::PlaceWithin place = std::move(*walked);
  const fs::path& target = place.path;
  MV_TRY(refuse_grouping_plan(root, path, target));
  const auto info = entry_info_at(place.folder.get(), place.name.empty() ? "." : place.name.c_str());
  if (!info && expected_version && info.error() == ENOENT) return fail(base::file_changed_error());
  if (!info) return fail(io_error_at(target.string(), info.error()));
  if (!info->is_regular) return fail(AppError::invalid_input(std::string(kNotAFileText)));
  if (preview_kind_of(target.filename().native()).kind == "docx")
    return fail(AppError::invalid_input(std::string(kDocxNotSavedText)));
  MV_TRY(refuse_replacing_non_utf8(place, expected_version));
  // Written beside and renamed over, so an interrupted save never leaves a
  // half-written file.
  base::WriteGuard guard;
  if (expected_version) guard = {.when = base::WriteGuard::When::IfUnchanged, .version = *expected_version};
  const Kept kept = kept_of(place.folder.get(), place.name);
  MV_TRY(base::write_at_place(place, content, kept.mode, guard, kept.owner));
  // The answer shows the file at the place written (what stands there now),
  // not whatever the path leads to by then. The save happened either way:
  // a file there that cannot be previewed (too large, or another program's
  // since) is answered as written, with nothing to edit.
  auto written = base::open_at_place(place, O_RDONLY | O_NONBLOCK);
  if (written) {
    auto preview = preview_of_open_file(root, written->get(), target, limit);
    if (preview) return preview;
  }
  return preview_without_content(root, written ? written->get() : -1, target);
}

Result<WorkspaceEntry> write_workspace_file_base64(const fs::path& project_dir, const std::string& file_name,
                                                   const std::string& content_base64,
                                                   const std::optional<std::string>& target_directory,
                                                   bool only_if_absent) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const std::string name(base::trim_unicode(file_name));
  if (name.empty()) return fail(AppError::invalid_input(std::string(kFileNameEmptyText)));
  if (!is_plain_file_name(name)) return fail(AppError::invalid_input(std::string(kFileNameHasPathText)));
  const auto bytes = base::decode_base64(content_base64);
  if (!bytes) return fail(AppError::invalid_input(std::string(kBase64InvalidText)));
  auto made = folder_for_new_file(root, target_directory.value_or(""));
  if (!made) return fail(naming_target_not_folder(std::move(made.error())));
  const base::FolderWithin folder = std::move(*made);
  // The folder is walked again by descriptors; a link at the name is
  // replaced, never written through.
  const base::PlaceWithin place =
      MV_TRY(base::open_place_within(root, MV_TRY(relative_path_in_project(root, folder.path)) + "/" + name));
  const fs::path& target = place.path;
  MV_TRY(refuse_grouping_plan(root, target_directory.value_or("") + "/" + name, target));
  base::WriteGuard guard;
  if (only_if_absent) guard.when = base::WriteGuard::When::IfAbsent;
  const Kept kept = kept_of(place.folder.get(), name);
  MV_TRY(base::write_at_place(place, *bytes, kept.mode, guard, kept.owner));
  const auto info = entry_info_at(place.folder.get(), name.c_str());
  if (!info) return fail(io_error_at(target.string(), info.error()));
  return entry_for(root, place.folder.get(), target.parent_path(), name, *info);
}

Result<WorkspaceEntry> copy_file_into_workspace(const fs::path& project_dir, const std::string& source_path,
                                                const std::optional<std::string>& target_directory,
                                                const fs::path& config_dir) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const fs::path source(source_path);
  // The source is opened once, without waiting on what stands at its path,
  // and the open file is judged and copied: a check by path and an open
  // after it would meet whatever was put in its place meanwhile (a pipe
  // that never ends, say). A link chosen as the source is followed.
  auto opened_source = base::open_for_reading(AT_FDCWD, source.c_str());
  if (!opened_source) return fail(base::open_for_reading_error(source, opened_source.error()));
  const Fd in = std::move(*opened_source);
  const FileInfo source_info = MV_TRY(open_file_info(in.get(), source));
  if (!source_info.is_regular) return fail(AppError::invalid_input(std::string(kImportOnlyFilesText)));
  // The open file itself is judged, so a link to the login state is refused
  // too, whatever the link led to when looked at before, and so is a hard
  // link to it or the folder reached through a bind mount.
  if (MV_TRY(is_config_dir_file(config_dir, in.get(), source)))
    return fail(AppError::invalid_input(std::string(kImportConfigFileText)));
  const std::string name = path_text(source.filename());
  if (name.empty()) return fail(AppError::invalid_input(std::string(kFileNameEmptyText)));

  const std::string directory = target_directory.value_or("");
  auto target_folder = [&]() -> Result<base::FolderWithin> {
    if (auto made = make_missing_folders(root, directory); !made)
      return fail(making_import_folder_failed(root, directory, std::move(made.error())));
    return existing_folder(root, MV_TRY(resolve_workspace_path(root, base::is_blank(directory) ? "" : directory)));
  }();
  if (!target_folder) return fail(naming_target_not_folder(std::move(target_folder.error())));
  const base::FolderWithin opened = std::move(*target_folder);
  const int folder = opened.fd.get();

  // The file already there (a link followed only inside the project) is
  // answered when it is the source itself or holds the same bytes.
  const std::string destination = MV_TRY(relative_path_in_project(root, opened.path / source.filename()));
  if (auto existing = base::open_file_within(root, destination); existing && *existing) {
    const auto& file = **existing;
    struct stat there {};
    struct stat from {};
    const bool same_file = ::fstat(file.fd.get(), &there) == 0 && ::fstat(in.get(), &from) == 0 &&
                           there.st_dev == from.st_dev && there.st_ino == from.st_ino;
    if (same_file || same_file_contents(in.get(), source_info.size, file.fd.get())) {
      const FileInfo info = MV_TRY(open_file_info(file.fd.get(), file.path));
      return entry_for(root, folder, opened.path, source.filename().string(), info);
    }
  }
  // Each name is tried by creating it in the open folder: the first one
  // that nothing has is the copy's.
  for (std::uint64_t n = 0;; ++n) {
    const std::string free_name = numbered_name(name, n);
    const fs::path target = opened.path / free_name;
    MV_TRY(refuse_grouping_plan(root, "", target));
    if (!MV_TRY(copy_to_new_file(in.get(), source_info.size, folder, free_name, target, static_cast<mode_t>(0666))))
      continue;
    const auto info = entry_info_at(folder, free_name.c_str());
    if (!info) return fail(io_error_at(target.string(), info.error()));
    return entry_for(root, folder, opened.path, free_name, *info);
  }
}

std::string numbered_name(const std::string& name, std::uint64_t n) {
  if (n == 0) return name;
  // The stem loses the last "." and what follows; a leading dot alone is
  // part of the stem.
  const std::size_t dot = name.rfind('.');
  const bool has_dot = dot != std::string::npos && dot > 0;
  std::string numbered = (has_dot ? name.substr(0, dot) : name) + " (" + std::to_string(n) + ")";
  if (has_dot && dot + 1 < name.size()) numbered += name.substr(dot);
  return numbered;
}

bool same_file_contents(int source, std::uint64_t source_size, int existing) {
  struct stat st {};
  if (::fstat(existing, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != source_size)
    return false;
  std::vector<char> x(65536), y(65536);
  for (off_t at = 0;;) {
    const ssize_t a = ::pread(source, x.data(), x.size(), at);
    const ssize_t b = ::pread(existing, y.data(), y.size(), at);
    if (a < 0 || b < 0 || a != b) return false;
    if (a == 0) return true;
    if (!std::equal(x.begin(), x.begin() + a, y.begin())) return false;
    at += a;
  }
}

std::optional<std::string> image_thumbnail_data_url(int folder, const std::string& name, const fs::path& file,
                                                    const FileInfo& info) {
  if (info.size > kThumbnailLimit) return std::nullopt;
  const auto mime = thumbnail_mime(name);
  if (!mime) return std::nullopt;
  // What stands at the name now is read, never through a link, without
  // blocking and at most the limit: it may have changed since `info`.
  auto bytes = base::read_file_at(folder, name, file, kThumbnailLimit);
  if (!bytes) return std::nullopt;
  return "data:" + std::string(*mime) + ";base64," + base::encode_base64(*bytes);
}

}  // namespace mirevak::projects
