/*
 * Takes an exclusive lock for a file by locking a hidden neighbour, held as long as the descriptor
 * in the returned object stays open.
 */
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fs.h"

namespace mirevak::base {

namespace fs = std::filesystem;

Result<FileLock> FileLock::take(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  MV_TRY(create_private_dirs(folder));
  // For "data/a.json" the lock is "data/.a.json.lock".
  std::string name = ".";
  name += file.filename().native();
  name += ".lock";
  const fs::path lock = folder / name;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(io_error_at(lock.string(), errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return fail(io_error_at(lock.string(), error));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  // A moved-from lock holds -1.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mirevak::base
