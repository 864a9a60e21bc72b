#pragma once
// A lock held around a read-change-write of a file, across processes: an
// exclusive flock on a hidden file beside it (".<name>.lock"). The file
// itself is replaced by rename on every save, so it cannot carry the lock.
// Closing the lock's descriptor releases it, also when the process dies.

#include <filesystem>
#include <utility>

#include "base/error.h"

namespace mirevak::base {

class FileLock {
 public:
  // Waits for the lock of `file`, creating its folder (0700) and the lock
  // file (0600, never through a link) as needed.
  static Result<FileLock> take(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace mirevak::base
