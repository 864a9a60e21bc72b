#include "base/files_within.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/checked_join.h"
#include "base/fs.h"
#include "base/path_containment.h"
#include "base/replace_if_unchanged.h"

namespace mirevak::base {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one lookup.
constexpr int kMaxLinkHops = 40;

using Segments = std::vector<std::string>;

bool is_link_at(int folder_fd, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens folder `name` in `folder_fd`, never through a link, making it when
// missing and asked to. The errno on failure.
int open_folder_step(int folder_fd, const std::string& name, const WalkOptions& options) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENOENT || !options.create_folders) return -errno;
    if (::mkdirat(folder_fd, name.c_str(), options.folder_mode) != 0 && errno != EEXIST) return -errno;
  }
  return -ENOENT;
}

// What a step met: an open folder, a link, or the errno.
struct FolderStep {
  int fd = -1;
  bool link = false;
};
constexpr int kFolderKeepsChanging = -1'000'000;

// As open_folder_step, telling a link from other failures. A name refused
// as "not a folder" that is a folder again when looked at was exchanged in
// between (with a link, say): the step is taken again, a bounded number of
// times, rather than reporting a folder as not a folder.
FolderStep open_folder_step_settled(int folder_fd, const std::string& name, const WalkOptions& options) {
  for (int attempt = 0; attempt <= kMaxLinkHops; ++attempt) {
    const int fd = open_folder_step(folder_fd, name, options);
    if (fd >= 0 || (fd != -ENOTDIR && fd != -ELOOP)) return {fd};
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return {fd, true};
      if (!S_ISDIR(st.st_mode)) return {fd};
    } else if (errno != ENOENT) {
      return {-errno};
    }
  }
  return {kFolderKeepsChanging};
}

// Where the link at `link` leads, as segments below the root followed by
// `rest`; the containment refusal when it leads outside.
Result<Segments> through_link(const fs::path& root, const fs::path& link, Segments rest) {
  const fs::path target = MV_TRY(canonical_path(link));
  const auto below = path_below(root, target);
  if (!below) return fail(outside_project_error());
  Segments segments;
  for (const auto& part : *below) {
    if (!part.empty() && part != ".") segments.push_back(part.native());
  }
  segments.insert(segments.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return segments;
}

// The segments as a path inside the root, "/" between them.
std::string relative_text(Segments::const_iterator begin, Segments::const_iterator end) {
  std::string text;
  for (auto it = begin; it != end; ++it) text += (text.empty() ? "" : "/") + *it;
  return text;
}

// One walk from the root: every segment but the last (or all of them, for
// a folder) is opened as a folder. A link met on the way answers the
// segments to walk instead.
struct Step {
  std::optional<PlaceWithin> place;
  Segments instead;
};

Result<Step> walk_once(const fs::path& root, const Segments& segments, bool all_folders, const WalkOptions& options) {
  UniqueFd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return fail(io_error_at(root.string(), errno));
  fs::path at = root;
  const std::size_t folders = all_folders || segments.empty() ? segments.size() : segments.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    const FolderStep step = open_folder_step_settled(current.get(), segments[i], options);
    if (step.fd >= 0) {
      current = UniqueFd(step.fd);
      at /= segments[i];
      continue;
    }
    if (step.fd == kFolderKeepsChanging) return fail(folder_changed_error());
    if (step.link) {
      Segments rest(segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, segments.end());
      return Step{std::nullopt, MV_TRY(through_link(root, at / segments[i], std::move(rest)))};
    }
    // A folder to be made where something else has the name: the refusal
    // names the folder inside the project, never the path on this machine.
    if (step.fd == -ENOTDIR && options.create_folders)
      return fail(
          folder_blocked_error(relative_text(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(i) + 1)));
    return fail(io_error_at((at / segments[i]).string(), -step.fd));
  }
  if (folders == segments.size()) return Step{PlaceWithin{std::move(current), "", at}, {}};
  const std::string& name = segments.back();
  if (options.follow_final_link && is_link_at(current.get(), name))
    return Step{std::nullopt, MV_TRY(through_link(root, at / name, {}))};
  return Step{PlaceWithin{std::move(current), name, at / name}, {}};
}

Result<PlaceWithin> walk(const fs::path& root, std::string_view text, bool all_folders, const WalkOptions& options) {
  const fs::path canonical_root = MV_TRY(canonical_path(root));
  Segments segments = MV_TRY(segments_within(text));
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    Step step = MV_TRY(walk_once(canonical_root, segments, all_folders, options));
    if (step.place) return std::move(*step.place);
    segments = std::move(step.instead);
  }
  // A loop of links fails in through_link; hops run out only while a
  // folder on the way keeps turning from a link to a folder and back.
  return fail(folder_changed_error());
}

// A folder on the way that is not there.
bool is_missing(const AppError& error) {
  return error.kind == AppError::Kind::Io && error.source == os_error_text(ENOENT);
}

}  // namespace

Result<PlaceWithin> open_place_within(const fs::path& root, std::string_view text, const WalkOptions& options) {
  return walk(root, text, false, options);
}

Result<FolderWithin> open_folder_within(const fs::path& root, std::string_view text, const WalkOptions& options) {
  PlaceWithin place = MV_TRY(walk(root, text, true, options));
  return FolderWithin{std::move(place.folder), std::move(place.path)};
}

tl::expected<UniqueFd, int> open_at_place(const PlaceWithin& place, int flags, mode_t mode) {
  const char* name = place.name.empty() ? "." : place.name.c_str();
  const int fd = ::openat(place.folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return tl::unexpected(errno);
  return UniqueFd(fd);
}

Result<std::optional<FileWithin>> open_file_within(const fs::path& root, std::string_view text) {
  const WalkOptions reading{.follow_final_link = true};
  // A link swapped in at the final name after the walk looked is refused
  // by O_NOFOLLOW; the walk then runs again and judges where it leads.
  for (int attempt = 0; attempt <= kMaxLinkHops; ++attempt) {
    auto place = walk(root, text, false, reading);
    if (!place) {
      if (is_missing(place.error())) return std::optional<FileWithin>();
      return fail(std::move(place.error()));
    }
    auto fd = open_for_reading(place->folder.get(), place->name.empty() ? "." : place->name.c_str(), O_NOFOLLOW);
    if (fd) return std::optional<FileWithin>(FileWithin{std::move(*fd), std::move(place->path)});
    if (fd.error() == ENOENT) return std::optional<FileWithin>();
    if (fd.error() != ELOOP) return fail(open_for_reading_error(place->path, fd.error()));
  }
  return fail(io_error_at(std::string(text), ELOOP));
}

Result<std::optional<std::string>> read_document_within(const fs::path& root, std::string_view text,
                                                        std::size_t limit) {
  auto file = MV_TRY(open_file_within(root, text));
  if (!file) return std::optional<std::string>();
  return std::optional<std::string>(MV_TRY(read_opened_state_file(file->fd.get(), file->path, limit)));
}

Status write_file_within(const fs::path& root, std::string_view text, std::string_view bytes, mode_t mode,
                         bool follow_final_link) {
  const PlaceWithin place = MV_TRY(open_place_within(root, text, {.follow_final_link = follow_final_link}));
  if (place.name.empty()) return fail(io_error_at(place.path.string(), EISDIR));
  return atomic_write_at(place.folder.get(), place.name, place.path, bytes, mode);
}

AppError file_exists_error() {
  return AppError::localized(kFileExistsText, "the file already exists and was not replaced");
}

AppError file_changed_error() {
  return AppError::localized(kFileChangedText, "the file changed since it was read and was not replaced");
}

AppError folder_changed_error() {
  return AppError::localized(kFolderChangedText,
                             "a folder on the path kept being replaced by another program; nothing was written");
}

AppError folder_blocked_error(std::string_view folder) {
  return AppError::invalid_input(base::with_cause(kFolderBlockedText, folder));
}

bool is_folder_blocked(const AppError& error) {
  return error.kind == AppError::Kind::InvalidInput && error.text.starts_with(kFolderBlockedText);
}

AppError file_busy_error() {
  return AppError::localized(kFileBusyText, "another program is writing the file; it was not replaced");
}

Status write_at_place(const PlaceWithin& place, std::string_view bytes, mode_t mode, const WriteGuard& guard,
                      const std::optional<FileOwner>& owner) {
  if (place.name.empty()) return fail(io_error_at(place.path.string(), EISDIR));
  AtomicPlacement placement;
  placement.owner = owner;
  placement.only_if_absent = guard.when == WriteGuard::When::IfAbsent;
  if (guard.when == WriteGuard::When::IfUnchanged)
    placement.place = [&place, &guard](int folder, const std::string& temp, const std::string& name) {
      return replace_if_unchanged(folder, temp, name, place.path, guard.version);
    };
  Status written = atomic_write_at(place.folder.get(), place.name, place.path, bytes, mode, placement);
  if (!written && placement.only_if_absent && written.error() == io_error_at(place.path.string(), EEXIST))
    return fail(file_exists_error());
  return written;
}

Result<bool> write_file_if_absent_within(const fs::path& root, std::string_view text, std::string_view bytes,
                                         mode_t mode) {
  const PlaceWithin place = MV_TRY(open_place_within(root, text, {.create_folders = true}));
  if (place.name.empty()) return false;
  Status written = write_at_place(place, bytes, mode, {.when = WriteGuard::When::IfAbsent});
  if (!written && written.error() == file_exists_error()) return false;
  MV_TRY(std::move(written));
  return true;
}

}  // namespace mirevak::base
