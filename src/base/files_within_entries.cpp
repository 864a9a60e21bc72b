// Folders, listings, moves and new files below a root, by descriptors (see
// files_within.h): each operation walks from the root again, so a folder
// swapped for a link between two operations is met by the walk.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "base/files_within.h"
#include "base/fs.h"

namespace mirevak::base {

namespace fs = std::filesystem;

namespace {

// A folder on the way that is missing or not a folder: the place is not
// there, as lstat would say.
bool is_missing_place(const AppError& error) {
  return error.kind == AppError::Kind::Io &&
         (error.source == os_error_text(ENOENT) || error.source == os_error_text(ENOTDIR));
}

// The place `text` names, nothing when a folder on the way is missing.
Result<std::optional<PlaceWithin>> place_if_there(const fs::path& root, std::string_view text) {
  auto place = open_place_within(root, text);
  if (place) return std::optional<PlaceWithin>(std::move(*place));
  if (is_missing_place(place.error())) return std::optional<PlaceWithin>();
  return fail(std::move(place.error()));
}

const char* name_in(const PlaceWithin& place) { return place.name.empty() ? "." : place.name.c_str(); }

class DirStream {
 public:
  explicit DirStream(DIR* dir) : dir_(dir) {}
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (dir_) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

Result<FolderWithin> make_folder_within(const fs::path& root, std::string_view text, mode_t mode) {
  return open_folder_within(root, text, {.create_folders = true, .folder_mode = mode});
}

Result<std::vector<std::string>> folder_entry_names(int folder_fd, const fs::path& shown) {
  // fdopendir takes the descriptor over; a duplicate leaves the caller's.
  const int own = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return fail(io_error_at(shown.string(), errno));
  DirStream dir(::fdopendir(own));
  if (!dir.get()) {
    const int error = errno;
    ::close(own);
    return fail(io_error_at(shown.string(), error));
  }
  ::rewinddir(dir.get());
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(io_error_at(shown.string(), errno));
      return names;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

Result<std::optional<struct stat>> entry_status_within(const fs::path& root, std::string_view text) {
  const auto place = MV_TRY(place_if_there(root, text));
  if (!place) return std::optional<struct stat>();
  struct stat st {};
  if (::fstatat(place->folder.get(), name_in(*place), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return std::optional<struct stat>(st);
  if (errno == ENOENT) return std::optional<struct stat>();
  return fail(io_error_at(place->path.string(), errno));
}

Result<bool> move_within(const fs::path& root, std::string_view from, std::string_view to) {
  const PlaceWithin source = MV_TRY(open_place_within(root, from));
  const PlaceWithin target = MV_TRY(open_place_within(root, to));
  if (source.name.empty() || target.name.empty()) return fail(io_error_at(source.path.string(), EINVAL));
  if (::renameat2(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str(),
                  RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  return fail(io_error_at(source.path.string(), errno));
}

Result<bool> remove_empty_folder_within(const fs::path& root, std::string_view text) {
  const auto place = MV_TRY(place_if_there(root, text));
  if (!place || place->name.empty()) return false;
  if (::unlinkat(place->folder.get(), place->name.c_str(), AT_REMOVEDIR) == 0) return true;
  // Not empty, gone meanwhile, or not a folder (a link is never followed).
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return false;
  return fail(io_error_at(place->path.string(), errno));
}

Result<bool> create_new_file_at(int folder_fd, const std::string& name, const fs::path& shown, std::string_view bytes,
                                mode_t mode) {
  auto written = atomic_write_at(folder_fd, name, shown, bytes, mode, {.only_if_absent = true, .place = {}});
  if (written) return true;
  if (written.error().kind == AppError::Kind::Io && written.error().source == os_error_text(EEXIST)) return false;
  return fail(std::move(written.error()));
}

Result<std::string> read_file_at(int folder_fd, const std::string& name, const fs::path& shown, std::size_t limit) {
  auto fd = open_for_reading(folder_fd, name.c_str(), O_NOFOLLOW);
  if (!fd) return fail(open_for_reading_error(shown, fd.error()));
  return read_opened_state_file(fd->get(), shown, limit);
}

}  // namespace mirevak::base
