#pragma once
// What the workspace commands read of a file's metadata, and its times as
// the page receives them.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/time.h"

namespace mirevak::projects {

struct FileInfo {
  bool is_dir = false;
  bool is_regular = false;
  bool is_link = false;
  std::uint64_t size = 0;
  base::TimePoint modified;
  // The birth time where the file system keeps one, else the modification
  // time (no file is younger than its last change).
  base::TimePoint created;
};

// Metadata of `path`, following links or not. Io error naming the path.
Result<FileInfo> file_info(const std::filesystem::path& path, bool follow_links = true);
// The same for an open file, named `path` in errors.
Result<FileInfo> open_file_info(int fd, const std::filesystem::path& path);
// The same for `name` inside the open folder `dir_fd`, without following a
// link; the errno on failure.
tl::expected<FileInfo, int> entry_info_at(int dir_fd, const char* name);

// RFC 3339 in UTC with "+00:00" and the fewest of 0, 3, 6 or 9 fraction
// digits, e.g. "2025-03-01T08:15:30.250+00:00".
std::string file_time_text(base::TimePoint t);
inline std::string file_created_text(const FileInfo& info) { return file_time_text(info.created); }
inline std::string file_modified_text(const FileInfo& info) { return file_time_text(info.modified); }

}  // namespace mirevak::projects
