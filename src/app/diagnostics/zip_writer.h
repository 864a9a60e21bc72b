#pragma once
// A ZIP archive written entry by entry into a file: Deflate at the default
// level, no encryption, every entry dated 1980-01-01 00:00:00 whatever the
// file's own time. Errors are messages holding the writer's or the system's
// own text; the callers put their prefixes in front.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"

struct archive;

namespace mirevak::app {

// What a failed add_file says before the cause, by the step that failed:
// "{open}: {path}: {cause}", "{copy}: {path}: {cause}" or "{entry}: {cause}".
struct ZipFileErrorTexts {
  std::string_view open;   // the file could not be opened
  std::string_view copy;   // its bytes could not be copied into the archive
  std::string_view entry;  // its entry could not be started
};

class ZipWriter {
 public:
  // Creates the file, or truncates an existing one (mode 0600 when new).
  static Result<ZipWriter> create(const std::filesystem::path& path);
  // Writes into a file already open for writing; the writer closes it.
  static Result<ZipWriter> over(base::UniqueFd file);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  // An unfinished archive is finished and closed as far as it goes.
  ~ZipWriter();

  // One entry holding these bytes.
  Status add_bytes(std::string_view entry, std::string_view bytes);

  // One entry holding the bytes of a regular file (symbolic links are not
  // followed). Answers false, adding nothing, when the path is not a regular
  // file. A file that grows meanwhile is taken as it was when opened.
  Result<bool> add_file(std::string_view entry, const std::filesystem::path& path, const ZipFileErrorTexts& texts);

  // Writes the central directory and closes the file.
  Status finish();

 private:
  ZipWriter(struct archive* writer, int fd);
  Status start_entry(std::string_view entry, long long size);
  AppError writer_error() const;

  struct archive* writer_ = nullptr;
  int fd_ = -1;
};

}  // namespace mirevak::app
