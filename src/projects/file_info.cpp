/*
 * Reads metadata through one statx helper that reports a bare errno; the callers that know a path
 * turn it into an error naming that path, and the folder-entry caller passes it on.
 */
#include "projects/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

base::TimePoint time_of(const struct statx_timestamp& t) {
  // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2,000,000,005.
  return base::from_unix_nanos(static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
}

tl::expected<FileInfo, int> stat_at(int dir_fd, const char* name, int flags) {
  struct statx st {};
  if (::statx(dir_fd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return tl::unexpected<int>(errno);
  FileInfo info;
  info.is_dir = S_ISDIR(st.stx_mode);
  info.is_regular = S_ISREG(st.stx_mode);
  info.is_link = S_ISLNK(st.stx_mode);
  info.size = st.stx_size;
  info.modified = time_of(st.stx_mtime);
  // The returned mask, not the requested one, tells whether a birth time was filled in.
  info.created = (st.stx_mask & STATX_BTIME) ? time_of(st.stx_btime) : info.modified;
  return info;
}

}  // namespace

Result<FileInfo> file_info(const fs::path& path, bool follow_links) {
  auto info = stat_at(AT_FDCWD, path.c_str(), follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
  if (!info) return fail(io_error_at(path.string(), info.error()));
  return *info;
}

Result<FileInfo> open_file_info(int fd, const fs::path& path) {
  // An empty name with AT_EMPTY_PATH describes the descriptor itself, so renaming the path
  // meanwhile changes nothing.
  auto info = stat_at(fd, "", AT_EMPTY_PATH);
  if (!info) return fail(io_error_at(path.string(), info.error()));
  return *info;
}

tl::expected<FileInfo, int> entry_info_at(int dir_fd, const char* name) {
  return stat_at(dir_fd, name, AT_SYMLINK_NOFOLLOW);
}

std::string file_time_text(base::TimePoint t) {
  return base::format_rfc3339_utc(t, base::kFewestDigits, base::UtcMark::NumericOffset);
}

}  // namespace mirevak::projects
