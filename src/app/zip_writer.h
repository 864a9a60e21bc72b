#pragma once
// A ZIP archive written entry by entry into a file: Deflate at the default
// level, no encryption, every entry dated 1980-01-01 00:00:00 whatever the
// file's own time. Errors are the writer's or the system's own texts; the
// callers put their prefixes in front.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

struct archive;

namespace mirevak::app {

// Why adding a file failed.
struct ZipFileError {
  enum class Step { Open, Copy, Entry };
  Step step;
  std::string text;
};

class ZipWriter {
 public:
  // Creates the file, or truncates an existing one (mode 0600 when new).
  static tl::expected<ZipWriter, std::string> create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  // An unfinished archive is finished and closed as far as it goes.
  ~ZipWriter();

  // One entry holding these bytes.
  tl::expected<void, std::string> add_bytes(std::string_view entry, std::string_view bytes);

  // One entry holding the bytes of a regular file (symbolic links are not
  // followed). Answers false, adding nothing, when the path is not a regular
  // file. A file that grows meanwhile is taken as it was when opened.
  tl::expected<bool, ZipFileError> add_file(std::string_view entry, const std::filesystem::path& path);

  // Writes the central directory and closes the file.
  tl::expected<void, std::string> finish();

 private:
  ZipWriter(struct archive* writer, int fd);
  tl::expected<void, std::string> start_entry(std::string_view entry, long long size);
  std::string writer_error() const;

  struct archive* writer_ = nullptr;
  int fd_ = -1;
};

}  // namespace mirevak::app
