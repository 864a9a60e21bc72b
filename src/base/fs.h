#pragma once
// File-system steps that must be done carefully everywhere: atomic
// replacement, deleting and copying trees without following links.
// Failures are Io errors naming the path that failed.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"

namespace mirevak::base {

// Opens `name` (in the open folder `folder_fd`, or a path with AT_FDCWD)
// for reading without ever waiting on what stands there: a FIFO opens at
// once (the caller judges the descriptor and refuses it), and a file on
// which another program holds a lease is given a moment to be released,
// then fails with EWOULDBLOCK instead of stalling the reader for the
// system's lease-break time. `flags` adds to O_RDONLY | O_NONBLOCK |
// O_CLOEXEC | O_NOCTTY (O_NOFOLLOW, say). The errno on failure.
tl::expected<UniqueFd, int> open_for_reading(int folder_fd, const char* name, int flags = 0);

// Where the open file `fd` is now, as the system names it (its canonical
// path; a removed file's ends in " (deleted)"). Errors name `shown`.
Result<std::filesystem::path> path_of_open_file(int fd, const std::filesystem::path& shown);

// Whether the tree of `folder` holds the file `file` (by its device and
// inode, as fstat answers them): the same file whatever path reaches it, a
// hard link elsewhere or the folder bind-mounted at another place included.
// Folders are walked by descriptors, links never followed; a folder that
// cannot be read is passed over. False when `folder` does not exist.
bool folder_tree_holds(const std::filesystem::path& folder, const struct stat& file);

// The mount the open file `fd` was reached through (a bind mount is a
// mount of its own), where the system says.
std::optional<std::uint64_t> mount_of(int fd);

// A file another program holds (a lease kept past the moment given to it).
AppError file_in_use_error();

// The failure of open_for_reading: file_in_use_error for EWOULDBLOCK, an Io
// error naming `shown` for anything else.
AppError open_for_reading_error(const std::filesystem::path& shown, int errno_value);

struct AtomicWriteOptions {
  mode_t mode = 0600;           // exact mode of the new file (umask not applied)
  bool create_parents = false;  // create missing parent folders, each with mode 0700
};

// Replaces `path` with `bytes` so that a reader sees either the old content
// or the new, never a part: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed.
// If `path` is a symbolic link, the link itself is replaced.
Status atomic_write(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options = {});

// atomic_write of `name` inside the open folder `folder_fd` with exactly
// `mode`: the temporary file is created, renamed and the folder flushed
// through the descriptor, so the folder is never looked up by path again.
// Failures name `shown`.
Status atomic_write_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                       std::string_view bytes, mode_t mode);

// The owner and group of a file.
struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const FileOwner&) const = default;
};

// The permission bits `mode` as a file given owner `got` where `wanted` was
// asked may keep them: set-user-id and set-group-id only while both owner
// and group are the ones asked for, so that a file replaced by another user
// (root, say) never runs its new bytes with the old owner's rights, or the
// writer's.
mode_t mode_for_owner(mode_t mode, const FileOwner& wanted, const FileOwner& got);

// When the filled temporary file of atomic_write_at may take the name.
struct AtomicPlacement {
  // Only while nothing has the name (a link included): the file appears
  // whole or not at all, and one that appeared meanwhile is never replaced.
  // Something at the name fails with EEXIST.
  bool only_if_absent = false;
  // Puts the filled temporary file `temp` at `name` (both in `folder_fd`)
  // instead of the rename, for a writer that must judge what it replaces
  // (write_at_place). On success nothing it answers for is left at `temp`;
  // on failure whatever is at `temp` then is removed.
  std::function<Status(int folder_fd, const std::string& temp, const std::string& name)> place;
  // The owner and group the file is given where the program may (those of
  // the file it replaces); `mode` then keeps set-user-id and set-group-id
  // only as mode_for_owner allows. Unset: the program's own.
  std::optional<FileOwner> owner;
};
Status atomic_write_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                       std::string_view bytes, mode_t mode, const AtomicPlacement& placement);

// Creates each missing folder of `dir` with mode 0700 exactly (the umask not
// applied); existing folders are left as they are. A failure names `dir`.
Status create_private_dirs(const std::filesystem::path& dir);

// The whole content of a file.
Result<std::string> read_file(const std::filesystem::path& path);

// The most the program reads of a file it keeps its own state in.
inline constexpr std::size_t kStateFileLimit = std::size_t{8} << 20;

// The whole content of a file the program keeps its own state in (settings,
// custom models, the login, version files), read so that nothing standing at
// the path can stall or swamp the reader: it is opened without blocking (a
// FIFO opens at once and is then refused), only a regular file is read, and
// one larger than `limit` bytes is refused ("not a regular file", "larger
// than N bytes"), also when it grows while it is read.
Result<std::string> read_state_file(const std::filesystem::path& path, std::size_t limit = kStateFileLimit);

// read_state_file of a file already open (non-blocking); errors name `path`.
Result<std::string> read_opened_state_file(int fd, const std::filesystem::path& path,
                                           std::size_t limit = kStateFileLimit);

// Deletes a file, a symbolic link or a folder with everything in it. Links
// are removed, never followed, also when they point at folders. A missing
// path is not an error.
Status remove_tree(const std::filesystem::path& path);

// Copies a regular file's bytes and permission bits to `dst` (a link at
// `dst` is followed, as by std::filesystem::copy_file); an existing `dst` is
// replaced only with `overwrite`. Both files are opened close-on-exec, which
// std::filesystem::copy_file does not do: a child another thread starts
// meanwhile would inherit the new file open for writing, and running that
// file fails ("text file busy") for as long as the child lives. A failure
// names `src`.
Status copy_regular_file(const std::filesystem::path& src, const std::filesystem::path& dst, bool overwrite = true);

struct CopyTreeOptions {
  // An existing file at the target is replaced; when false it is a failure.
  bool overwrite = true;
  // Symbolic links are recreated as links with the same target, never
  // followed. When true, a link to a file is copied as that file instead,
  // and a link to anything else is a failure at the link.
  bool follow_file_links = false;
  // For copies of the user's private data: new folders (missing parents of
  // the target too) are made with mode 0700 and copied files lose every
  // permission of group and others (the owner's bits stay, so copied tools
  // keep running).
  bool private_copy = false;
  // Entries below the source for which this answers false are left out,
  // with everything in them. Null: every entry.
  std::function<bool(const std::filesystem::path& source)> include;
  // Called with each entry's source path once it is copied (a folder once
  // it exists, before its content).
  std::function<void(const std::filesystem::path& source)> copied;
};

// Copies a file, a symbolic link or a folder tree to `dst`: names within a
// folder in byte order, one open folder at a time. New folders get the
// source folder's permission bits, files keep theirs; missing folders of
// `dst` are created and existing ones are merged into. Stops at the first
// failure; what was copied before it stays.
Status copy_tree(const std::filesystem::path& src, const std::filesystem::path& dst,
                 const CopyTreeOptions& options = {});

}  // namespace mirevak::base
