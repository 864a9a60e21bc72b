/*
 * Appends formatted records to one log file and moves that file aside when the next record would
 * push it past the cap. open() puts the current file and the older ones in order before the sink
 * is handed out. From then on spdlog calls sink_it_ with the base sink's mutex held, so fd_ and
 * size_ need no lock of their own. When room runs out, rotate() prunes, renames and then reopens
 * through open_current().
 */
#include "app/diagnostics/log_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <spdlog/common.h>

#include "app/diagnostics/logging.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

bool name_taken(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Status rename_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(io_error_at(from.string(), errno));
  return {};
}

}  // namespace

LogFileSink::LogFileSink(fs::path dir, std::string stem, std::uint64_t max_bytes, const base::Clock& clock)
    : dir_(std::move(dir)), stem_(std::move(stem)), max_bytes_(max_bytes), clock_(&clock) {}

LogFileSink::~LogFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::shared_ptr<LogFileSink>> LogFileSink::open(const fs::path& dir, const std::string& stem,
                                                       std::uint64_t max_bytes, const base::Clock& clock) {
  std::shared_ptr<LogFileSink> sink(new LogFileSink(dir, stem, max_bytes, clock));
  if (auto opened = sink->open_current(); !opened) return fail(opened.error());
  // A file exactly at the cap already counts as full here. rotate() does its own pruning, so only
  // the other case calls prune_rotated directly.
  auto settled = sink->size_ >= max_bytes ? sink->rotate() : sink->prune_rotated(kKeptRotatedLogFiles);
  if (!settled) return fail(settled.error());
  return sink;
}

Status LogFileSink::open_current() {
  const fs::path path = current_path();
  // A link planted at the file's name would have records appended wherever
  // it points.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(io_error_at(path.string(), errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(io_error_at(path.string(), error));
  }
  // The old descriptor is given up only once the new one is open and measured, so a failure above
  // leaves fd_ and size_ as they were.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return {};
}

// Picks files by the form "<stem>_*.log". The current file has no underscore after the stem and
// files moved aside end in ".bak", so neither is counted or deleted.
Status LogFileSink::prune_rotated(std::size_t keep) {
  const std::string prefix = stem_ + "_";
  const std::string suffix = ".log";
  std::vector<std::string> rotated;
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec)) rotated.push_back(name);
  }
  if (ec) return fail(io_error_at(dir_.string(), ec));
  if (rotated.size() <= keep) return {};
  // The stamp runs from year down to second in fixed widths, so sorting by name puts the oldest
  // first. With five files and a keep of 2, indexes 0, 1 and 2 are deleted.
  std::sort(rotated.begin(), rotated.end());
  for (std::size_t i = 0; i + keep < rotated.size(); ++i) {
    const fs::path old = dir_ / rotated[i];
    if (::unlink(old.c_str()) != 0 && errno != ENOENT) return fail(io_error_at(old.string(), errno));
  }
  return {};
}

Status LogFileSink::rotate() {
  // With the file about to be rotated, one older rotated file may stay.
  if (auto pruned = prune_rotated(kKeptRotatedLogFiles - 1); !pruned) return pruned;
  const auto stamp = base::format_local(clock_->now(), "%Y-%m-%d_%H-%M-%S");
  if (!stamp) return fail(stamp.error());
  const fs::path target = dir_ / (stem_ + "_" + *stamp + ".log");
  if (name_taken(target)) {
    // rename replaces an earlier ".bak" of the same name.
    if (auto moved = rename_path(target, fs::path(target.string() + ".bak")); !moved) return moved;
  }
  if (auto moved = rename_path(current_path(), target); !moved) return moved;
  return open_current();
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::string line =
      format_log_line(msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                      std::string_view(msg.payload.data(), msg.payload.size()));
  // An empty file is not rotated, so a record larger than the whole cap is still written. With a
  // cap of 100 and 90 bytes in the file, a 10-byte line fits and an 11-byte line rotates first.
  if (size_ > 0 && size_ + line.size() > max_bytes_) {
    // A failed rotation must not lose the record: it goes to the current
    // file, which then grows past its cap until a rotation succeeds.
    if (auto rotated = rotate(); !rotated) {
      std::fprintf(stderr, "Failed to rotate log file: %s\n", rotated.error().display().c_str());
    }
  }
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Part of the record may already be in the file, so those bytes count toward the cap before
      // the error is raised.
      size_ += done;
      throw spdlog::spdlog_ex("Failed to write log file " + current_path().string(), errno);
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
}

}  // namespace mirevak::app
