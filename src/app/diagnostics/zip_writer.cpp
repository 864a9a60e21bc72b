/*
 * Builds a ZIP file through libarchive, one entry after another, on a file descriptor the writer
 * owns. create() opens the file and passes it to over(), which loads the library and sets up the
 * format. Each entry then takes three steps: start_entry writes the header with the size,
 * write_entry_data sends the bytes, and the entry is finished before the next begins. finish()
 * must come last, since the adding methods use writer_ without checking that it is still there.
 */
#include "app/diagnostics/zip_writer.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "base/archive_library.h"
#include "base/fs.h"

namespace mirevak::app {

namespace {

// A writer exists only once create() has loaded the library.
const base::ArchiveLibrary& la() { return base::loaded_archive_library(); }

// 1980-01-01 00:00:00 local time: the writer stores the entry time as a DOS
// date and time in local time, and this is the earliest one it can hold.
time_t earliest_zip_time() {
  std::tm tm{};
  // tm_year counts from 1900, so 80 means 1980, and tm_mon counts from 0. The -1 below leaves it
  // to mktime to work out whether daylight saving time applies.
  tm.tm_year = 80;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

struct EntryDeleter {
  void operator()(archive_entry* e) const { la().archive_entry_free(e); }
};

// Writes all the bytes into the open entry; false when the writer fails.
bool write_entry_data(struct archive* writer, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const la_ssize_t n = la().archive_write_data(writer, data + written, size - written);
    // Zero counts as a failure too, since going on would offer the same bytes again without end.
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ZipWriter::ZipWriter(struct archive* writer, int fd) : writer_(writer), fd_(fd) {}

// The source is left with a null writer and -1, so its destructor releases nothing and the two are
// freed once.
ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : writer_(std::exchange(other.writer_, nullptr)), fd_(std::exchange(other.fd_, -1)) {}

ZipWriter::~ZipWriter() {
  // Freeing an open writer may still write to the descriptor, so this has to come before the
  // close.
  if (writer_) la().archive_write_free(writer_);
  if (fd_ >= 0) ::close(fd_);
}

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path) {
  MV_TRY(base::archive_library());
  base::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return fail(AppError::message(os_error_text(errno)));
  return over(std::move(file));
}

Result<ZipWriter> ZipWriter::over(base::UniqueFd file) {
  MV_TRY(base::archive_library());
  struct archive* writer = la().archive_write_new();
  if (!writer) return fail(AppError::message("cannot create the ZIP writer"));
  // Up to here the UniqueFd closes the file on failure. From here zip owns both the descriptor and
  // the writer, so each return below releases them through its destructor.
  const int fd = file.release();
  ZipWriter zip(writer, fd);
  if (la().archive_write_set_format_zip(writer) != ARCHIVE_OK ||
      la().archive_write_zip_set_compression_deflate(writer) != ARCHIVE_OK ||
      la().archive_write_set_bytes_in_last_block(writer, 1) != ARCHIVE_OK ||
      la().archive_write_open_fd(writer, fd) != ARCHIVE_OK) {
    return fail(zip.writer_error());
  }
  return zip;
}

AppError ZipWriter::writer_error() const {
  const char* text = writer_ ? la().archive_error_string(writer_) : nullptr;
  return AppError::message(text ? text : "unknown ZIP writer error");
}

// Leaves the entry open: the caller must write its data and then finish it. The size goes into the
// header, so it has to be known beforehand.
Status ZipWriter::start_entry(std::string_view entry, long long size) {
  std::unique_ptr<archive_entry, EntryDeleter> header(la().archive_entry_new());
  if (!header) return fail(AppError::message("cannot create a ZIP entry"));
  la().archive_entry_set_pathname_utf8(header.get(), std::string(entry).c_str());
  la().archive_entry_set_filetype(header.get(), AE_IFREG);
  la().archive_entry_set_perm(header.get(), 0644);
  la().archive_entry_set_size(header.get(), size);
  la().archive_entry_set_mtime(header.get(), earliest_zip_time(), 0);
  // libarchive's result codes fall as they get worse, so this test lets a warning pass and stops
  // only on a real failure.
  if (la().archive_write_header(writer_, header.get()) < ARCHIVE_WARN) return fail(writer_error());
  return {};
}

Status ZipWriter::add_bytes(std::string_view entry, std::string_view bytes) {
  MV_TRY(start_entry(entry, static_cast<long long>(bytes.size())));
  if (!write_entry_data(writer_, bytes.data(), bytes.size())) return fail(writer_error());
  if (la().archive_write_finish_entry(writer_) < ARCHIVE_WARN) return fail(writer_error());
  return {};
}

Result<bool> ZipWriter::add_file(std::string_view entry, const std::filesystem::path& path,
                                 const ZipFileErrorTexts& texts) {
  auto file_failed = [&](std::string_view what, const std::string& cause) {
    return fail(AppError::message(fmt::format("{}: {}: {}", what, path.string(), cause)));
  };
  struct stat st {};
  // Both answers of false come before start_entry, so a skipped path leaves no trace in the
  // archive.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  // Never waits on what was put at the name since (a pipe, a leased file).
  auto opened = base::open_for_reading(AT_FDCWD, path.c_str(), O_NOFOLLOW);
  if (!opened)
    return file_failed(texts.open, opened.error() == EWOULDBLOCK ? base::file_in_use_error().display()
                                                                 : os_error_text(opened.error()));
  const int fd = opened->get();
  // The name may have been given to another file since the lstat, so kind and size are taken again
  // from the file actually opened.
  if (::fstat(fd, &st) != 0) return file_failed(texts.open, os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return false;

  if (auto started = start_entry(entry, static_cast<long long>(st.st_size)); !started)
    return fail(AppError::message(base::with_cause(texts.entry, started.error().display())));

  // The size was fixed in the entry's header; bytes appended since are left
  // for the next archive.
  long long remaining = st.st_size;
  char buffer[65536];
  // Each read is capped at what remains of the recorded size. With full reads, a file of 150000
  // bytes goes over as 65536, 65536 and 18928.
  while (remaining > 0) {
    const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min<long long>(remaining, sizeof buffer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_failed(texts.copy, os_error_text(errno));
    }
    // The file has become shorter than its recorded size, so there is nothing more to read.
    if (n == 0) break;
    if (!write_entry_data(writer_, buffer, static_cast<std::size_t>(n)))
      return file_failed(texts.copy, writer_error().display());
    remaining -= n;
  }
  if (la().archive_write_finish_entry(writer_) < ARCHIVE_WARN) return file_failed(texts.copy, writer_error().display());
  return true;
}

Status ZipWriter::finish() {
  // A null writer_ marks a finished archive, so a second call gets an error.
  if (!writer_) return fail(AppError::message("the archive is already finished"));
  if (la().archive_write_close(writer_) != ARCHIVE_OK) return fail(writer_error());
  la().archive_write_free(std::exchange(writer_, nullptr));
  // fd_ is cleared before the close, so the destructor does not close the same number again even
  // when this close fails. The result is checked because a delayed write error may show up only
  // here.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(AppError::message(os_error_text(errno)));
  return {};
}

}  // namespace mirevak::app
