#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "base/atomic_temps.h"
#include "base/fd_write.h"
#include "base/refusals.h"
#include "base/unique_fd.h"

namespace mirevak::base {

namespace fs = std::filesystem;

constexpr const char* kTempInfix = ".tmp-";

namespace {

// How long a program holding a lease on a file to be read is given to
// release it once told (the system tells it when the open is refused).
constexpr auto kLeaseWait = std::chrono::seconds(1);
constexpr auto kLeasePoll = std::chrono::milliseconds(5);
// How deep folder_tree_holds walks: far below any folder the program
// keeps, and a bound on the folders it holds open at once.
constexpr int kMaxTreeDepth = 64;

}  // namespace

tl::expected<UniqueFd, int> open_for_reading(int folder_fd, const char* name, int flags) {
  const auto until = std::chrono::steady_clock::now() + kLeaseWait;
  for (;;) {
    const int fd = ::openat(folder_fd, name, flags | O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return tl::unexpected(errno);
    std::this_thread::sleep_for(kLeasePoll);
  }
}

Result<fs::path> path_of_open_file(int fd, const fs::path& shown) {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return fail(io_error_at(shown.string(), ec));
  return path;
}

namespace {

// folder_tree_holds below the open folder `fd` (taken over), one open
// folder for each level walked.
bool open_tree_holds(UniqueFd fd, const struct stat& file, int depth) {
  DIR* opened = ::fdopendir(fd.get());
  if (!opened) return false;
  fd.release();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, &::closedir);
  const int folder = ::dirfd(opened);
  while (const dirent* entry = ::readdir(opened)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry's inode number passes over most entries without a stat; a
    // folder is always looked at (a mount point's number is not its own).
    const bool maybe_folder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
    if (!maybe_folder && entry->d_ino != file.st_ino) continue;
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
    if (!S_ISDIR(st.st_mode) || depth >= kMaxTreeDepth) continue;
    UniqueFd inner(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.get() >= 0 && open_tree_holds(std::move(inner), file, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool folder_tree_holds(const fs::path& folder, const struct stat& file) {
  UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (top.get() < 0 || ::fstat(top.get(), &st) != 0) return false;
  if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
  return open_tree_holds(std::move(top), file, 0);
}

std::optional<std::uint64_t> mount_of(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || !(st.stx_mask & STATX_MNT_ID)) return std::nullopt;
  return st.stx_mnt_id;
}

mode_t mode_for_owner(mode_t mode, const FileOwner& wanted, const FileOwner& got) {
  return wanted == got ? mode : mode & ~mode_t{S_ISUID | S_ISGID};
}

AppError file_in_use_error() {
  return AppError::localized("fileInUse", std::string(kFileInUseText),
                             "another program holds the file; it was not read");
}

AppError open_for_reading_error(const fs::path& shown, int errno_value) {
  return errno_value == EWOULDBLOCK ? file_in_use_error() : io_error_at(shown.string(), errno_value);
}

namespace {

tl::unexpected<AppError> io_fail(const fs::path& path, int errno_value) {
  return fail(io_error_at(path.string(), errno_value));
}

using Fd = UniqueFd;

fs::path folder_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Drops trailing separators so the last component names the entry itself
// ("link/" would otherwise resolve the link).
fs::path without_trailing_separator(fs::path path) {
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

}  // namespace

Status create_private_dirs(const fs::path& dir) {
  fs::path prefix = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      // mkdir applies the umask; the mode must be exact.
      if (::chmod(prefix.c_str(), 0700) != 0) return io_fail(dir, errno);
      continue;
    }
    if (errno != EEXIST) return io_fail(dir, errno);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) return io_fail(dir, errno);
    if (!S_ISDIR(st.st_mode)) return io_fail(dir, ENOTDIR);
  }
  return {};
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

// Gives the open file `owner` as far as the program may: the owner and
// group, else the group alone (one the program is in); a refusal is no
// failure. `mode` loses what the owner it ended with does not allow.
// Answers an errno or 0.
int give_owner(int fd, const FileOwner& owner, mode_t& mode) {
  if (::fchown(fd, owner.uid, owner.gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), owner.gid);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  mode = mode_for_owner(mode, owner, {st.st_uid, st.st_gid});
  return 0;
}

// Writes the temporary file completely and durably; answers an errno or 0.
// The mode is set after the owner and the bytes, as both a change of owner
// and a write by a program without the privilege clear set-user-id.
int fill_temp_file(Fd& fd, std::string_view bytes, mode_t mode, const std::optional<FileOwner>& owner) {
  if (owner)
    if (const int err = give_owner(fd.get(), *owner, mode)) return err;
  if (const int err = write_all(fd.get(), bytes)) return err;
  if (::fchmod(fd.get(), mode) != 0) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  return fd.close();
}

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// Opens folder `name` under `parent_fd`; O_NOFOLLOW refuses a link in its
// place, also one swapped in after the caller looked.
Result<DirHandle> open_folder(int parent_fd, const char* name, const fs::path& shown) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return io_fail(shown, errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return io_fail(shown, err);
  }
  return DirHandle(dir, &::closedir);
}

Result<std::vector<std::string>> read_names(DIR* dir, const fs::path& shown) {
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return io_fail(shown, errno);
      return names;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

Status remove_entry(int parent_fd, const std::string& name, const fs::path& shown) {
  struct stat st {};
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Status{} : io_fail(shown, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    auto dir = open_folder(parent_fd, name.c_str(), shown);
    if (!dir) return fail(dir.error());
    auto names = read_names(dir->get(), shown);
    if (!names) return fail(names.error());
    for (const auto& child : *names) {
      MV_TRY(remove_entry(::dirfd(dir->get()), child, shown / child));
    }
    dir->reset();
    if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return io_fail(shown, errno);
    return {};
  }
  if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) return io_fail(shown, errno);
  return {};
}

Status ensure_parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(io_error_at(parent.string(), ec));
  return {};
}

// One copy of a tree: the options, and the walk through it.
class TreeCopy {
 public:
  explicit TreeCopy(const CopyTreeOptions& options) : options_(options) {}

  Status entry(const fs::path& src, const fs::path& dst) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return io_fail(src, errno);
    if (S_ISLNK(st.st_mode)) return options_.follow_file_links ? followed_link(src, dst) : link(src, dst);
    if (S_ISDIR(st.st_mode)) return folder(src, dst, st.st_mode);
    return file(src, dst);
  }

 private:
  // Kept as a link with the same target, never followed.
  Status link(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(src, ec);
    if (ec) return fail(io_error_at(src.string(), ec));
    if (::symlink(target.c_str(), dst.c_str()) != 0) return io_fail(dst, errno);
    return copied(src);
  }

  // Copied as the file it points at; a link to a folder is never entered,
  // which keeps the copy inside the tree and out of link loops.
  Status followed_link(const fs::path& src, const fs::path& dst) {
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0) return io_fail(src, errno);
    if (S_ISDIR(st.st_mode)) return io_fail(src, EISDIR);
    return file(src, dst);
  }

  Status folder(const fs::path& src, const fs::path& dst, mode_t mode) {
    bool created = false;
    if (options_.private_copy) {
      MV_TRY(create_private_dirs(dst));
    } else {
      std::error_code ec;
      created = fs::create_directories(dst, ec);
      if (ec) return fail(io_error_at(dst.string(), ec));
    }
    MV_TRY(copied(src));
    DirHandle dir = MV_TRY(open_folder(AT_FDCWD, src.c_str(), src));
    auto names = MV_TRY(read_names(dir.get(), src));
    dir.reset();  // one open folder at a time, however deep the tree
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const fs::path child = src / name;
      if (options_.include && !options_.include(child)) continue;
      MV_TRY(entry(child, dst / name));
    }
    // A private source folder stays private in the copy. The mode is set last
    // so that a read-only folder can still be filled.
    if (created && ::chmod(dst.c_str(), mode & 07777) != 0) return io_fail(dst, errno);
    return {};
  }

  // Only regular files can be copied; anything else (a pipe, a socket) fails.
  Status file(const fs::path& src, const fs::path& dst) {
    MV_TRY(copy_regular_file(src, dst, options_.overwrite));
    if (options_.private_copy) {
      struct stat st {};
      if (::lstat(dst.c_str(), &st) != 0) return io_fail(dst, errno);
      if (::chmod(dst.c_str(), st.st_mode & 0700) != 0) return io_fail(dst, errno);
    }
    return copied(src);
  }

  Status copied(const fs::path& src) {
    if (options_.copied) options_.copied(src);
    return {};
  }

  const CopyTreeOptions& options_;
};

}  // namespace

Status copy_regular_file(const fs::path& src, const fs::path& dst, bool overwrite) {
  // Non-blocking, so that a pipe in the source's place fails below instead of
  // waiting for a writer (reading a regular file never blocks anyway).
  auto opened = open_for_reading(AT_FDCWD, src.c_str());
  if (!opened) return fail(open_for_reading_error(src, opened.error()));
  const Fd in = std::move(*opened);
  struct stat from {};
  if (::fstat(in.get(), &from) != 0) return io_fail(src, errno);
  if (!S_ISREG(from.st_mode)) return io_fail(src, S_ISDIR(from.st_mode) ? EISDIR : EINVAL);
  // Opening the source itself for writing would truncate it.
  struct stat to {};
  if (::stat(dst.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    return io_fail(src, EEXIST);
  }
  const int create = overwrite ? O_TRUNC : O_EXCL;
  Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | create, 0600));
  if (out.get() < 0) return io_fail(src, errno);
  std::vector<char> buffer(std::size_t{64} * 1024);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_fail(src, errno);
    if (n == 0) break;
    if (const int err = write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      return io_fail(src, err);
    }
  }
  if (::fchmod(out.get(), from.st_mode & 07777) != 0) return io_fail(src, errno);
  return {};
}

namespace {

// ".<name>.tmp-" and six random letters or digits: the form the start-up
// sweep (is_atomic_temp_name) recognises.
std::string temp_name_for(std::string_view name) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the random source the name is still unique enough: O_EXCL
    // refuses a taken one and the caller tries again.
    const auto t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(t >> (i * 8));
  }
  // (Appended step by step: GCC 12 at -O3 warns falsely about "." + string.)
  std::string temp = ".";
  temp += name;
  temp += kTempInfix;
  for (const unsigned char byte : random) temp += kAlphabet[byte % kAlphabet.size()];
  return temp;
}

}  // namespace

Status atomic_write(const fs::path& path, std::string_view bytes, const AtomicWriteOptions& options) {
  if (path.filename().empty()) return io_fail(path, EISDIR);
  const fs::path dir = folder_of(path);
  if (options.create_parents) {
    MV_TRY(create_private_dirs(dir));
  }
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return io_fail(path, errno);
  return atomic_write_at(folder.get(), path.filename().native(), path, bytes, options.mode);
}

Status atomic_write_at(int folder_fd, const std::string& name, const fs::path& shown, std::string_view bytes,
                       mode_t mode) {
  return atomic_write_at(folder_fd, name, shown, bytes, mode, AtomicPlacement{});
}

namespace {

// Moves `temp` to `name` only while nothing has that name. File systems
// without the no-replace rename get a hard link, which refuses a taken name
// the same way.
int rename_if_absent(int folder_fd, const std::string& temp, const std::string& name) {
  if (::renameat2(folder_fd, temp.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::linkat(folder_fd, temp.c_str(), folder_fd, name.c_str(), 0) != 0) return errno;
  ::unlinkat(folder_fd, temp.c_str(), 0);
  return 0;
}

}  // namespace

Status atomic_write_at(int folder_fd, const std::string& name, const fs::path& shown, std::string_view bytes,
                       mode_t mode, const AtomicPlacement& placement) {
  // A unique hidden name beside the target, so the rename stays in one file
  // system; created, never opened through a link.
  std::string temp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    temp = temp_name_for(name);
    fd = Fd(::openat(folder_fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno != EEXIST) return io_fail(shown, errno);
  }
  if (fd.get() < 0) return io_fail(shown, EEXIST);
  // Locked while it is written: a sweep for files left by a killed writer
  // passes over it (the lock goes with the descriptor, or with the process).
  ::flock(fd.get(), LOCK_EX | LOCK_NB);

  int err = fill_temp_file(fd, bytes, mode, placement.owner);
  if (err == 0 && placement.place) {
    if (Status placed = placement.place(folder_fd, temp, name); !placed) {
      ::unlinkat(folder_fd, temp.c_str(), 0);
      return placed;
    }
  } else if (err == 0 && placement.only_if_absent)
    err = rename_if_absent(folder_fd, temp, name);
  else if (err == 0 && ::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) != 0)
    err = errno;
  if (err != 0) {
    ::unlinkat(folder_fd, temp.c_str(), 0);
    return io_fail(shown, err);
  }
  // Some file systems cannot sync a folder; that is not a write failure.
  if (::fsync(folder_fd) != 0 && errno != EINVAL && errno != ENOTSUP) return io_fail(shown.parent_path(), errno);
  return {};
}

namespace {

// Reads an open file to its end; more than `limit` bytes is an error.
Result<std::string> read_to_end(const fs::path& path, int fd, std::size_t size_hint, std::size_t limit) {
  std::string content;
  content.reserve(std::min(size_hint, limit));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail(path, errno);
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > limit - content.size())
      return fail(AppError::io(path.string(), "larger than " + std::to_string(limit) + " bytes"));
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace
std::size_t remove_stale_atomic_temps(const fs::path& dir, std::chrono::seconds min_age) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return 0;
  const DirHandle open(folder, &::closedir);
  const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(min_age.count());
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!is_atomic_temp_name(name)) continue;
    // Never through a link, never a folder; opening does not block on a FIFO.
    Fd fd(::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtim.tv_sec > oldest) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a writer still has it
    if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

bool is_atomic_temp_name(std::string_view name) {
  // "." + target name + ".tmp-" + six random characters (temp_name_for).
  constexpr std::size_t kUnique = 6;
  const std::string_view infix = kTempInfix;
  if (name.size() < 1 + 1 + infix.size() + kUnique || name.front() != '.') return false;
  if (name.substr(name.size() - kUnique - infix.size(), infix.size()) != infix) return false;
  return std::all_of(name.end() - kUnique, name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

Result<std::string> read_file(const fs::path& path) {
  auto fd = open_for_reading(AT_FDCWD, path.c_str());
  if (!fd) return fail(open_for_reading_error(path, fd.error()));
  // Reads block again: a pipe or device here is read as before.
  ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return io_fail(path, errno);
  if (S_ISDIR(st.st_mode)) return io_fail(path, EISDIR);
  return read_to_end(path, fd->get(), st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0,
                     std::numeric_limits<std::size_t>::max());
}

Result<std::string> read_state_file(const fs::path& path, std::size_t limit) {
  auto fd = open_for_reading(AT_FDCWD, path.c_str());
  if (!fd) return fail(open_for_reading_error(path, fd.error()));
  return read_opened_state_file(fd->get(), path, limit);
}

Result<std::string> read_opened_state_file(int fd, const fs::path& path, std::size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return io_fail(path, errno);
  if (S_ISDIR(st.st_mode)) return io_fail(path, EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(AppError::io(path.string(), "not a regular file"));
  if (static_cast<std::uintmax_t>(st.st_size) > limit)
    return fail(AppError::io(path.string(), "larger than " + std::to_string(limit) + " bytes"));
  return read_to_end(path, fd, static_cast<std::size_t>(st.st_size), limit);
}

Status remove_tree(const fs::path& path) {
  const fs::path target = without_trailing_separator(path);
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return io_fail(path, EINVAL);

  Fd parent(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return errno == ENOENT ? Status{} : io_fail(path, errno);
  return remove_entry(parent.get(), name.string(), target);
}

Status copy_tree(const fs::path& src, const fs::path& dst, const CopyTreeOptions& options) {
  const fs::path from = without_trailing_separator(src);
  const fs::path to = without_trailing_separator(dst);
  if (options.private_copy && !to.parent_path().empty()) {
    MV_TRY(create_private_dirs(to.parent_path()));
  } else {
    MV_TRY(ensure_parent(to));
  }
  return TreeCopy(options).entry(from, to);
}

}  // namespace mirevak::base
