#pragma once
// libarchive, loaded the first time an archive is read or written instead of
// with the program: it brings libraries for XML, LZMA, LZ4 and bzip2 along,
// which a run that opens no archive has no use for. Its functions are called
// through the table under their own names (`zip->archive_read_new()`).

#include <archive.h>
#include <archive_entry.h>

#include "base/error.h"
#include "base/shared_library.h"

namespace mirevak::base {

#define MV_ARCHIVE_FUNCTIONS(X)                \
  X(archive_error_string)                      \
  X(archive_file_count)                        \
  X(archive_read_new)                          \
  X(archive_read_free)                         \
  X(archive_read_support_filter_gzip)          \
  X(archive_read_support_format_tar)           \
  X(archive_read_support_format_zip)           \
  X(archive_read_open_filename)                \
  X(archive_read_open_memory)                  \
  X(archive_read_next_header)                  \
  X(archive_read_data)                         \
  X(archive_read_data_block)                   \
  X(archive_write_new)                         \
  X(archive_write_free)                        \
  X(archive_write_set_format_zip)              \
  X(archive_write_zip_set_compression_deflate) \
  X(archive_write_set_bytes_in_last_block)     \
  X(archive_write_open_fd)                     \
  X(archive_write_header)                      \
  X(archive_write_data)                        \
  X(archive_write_finish_entry)                \
  X(archive_write_close)                       \
  X(archive_entry_new)                         \
  X(archive_entry_free)                        \
  X(archive_entry_pathname)                    \
  X(archive_entry_pathname_utf8)               \
  X(archive_entry_filetype)                    \
  X(archive_entry_perm)                        \
  X(archive_entry_symlink)                     \
  X(archive_entry_hardlink)                    \
  X(archive_entry_set_pathname_utf8)           \
  X(archive_entry_set_filetype)                \
  X(archive_entry_set_perm)                    \
  X(archive_entry_set_size)                    \
  X(archive_entry_set_mtime)

struct ArchiveLibrary {
  MV_ARCHIVE_FUNCTIONS(MV_LIBRARY_FUNCTION_MEMBER)
};

// The system's libarchive of the major version the program was built with.
inline constexpr const char* kArchiveLibraryFile = "libarchive.so.13";

// The library's functions, loaded on the first call (once per process,
// whichever thread asks). The error names the library and carries the
// dynamic loader's text; it is answered again on every later call.
Result<const ArchiveLibrary*> archive_library();

// Loads the table from `file` (a library of libarchive's interface), for
// archive_library() and tests.
Result<const ArchiveLibrary*> load_archive_library(const char* file);

// The table once archive_library() has loaded it: for code that works on an
// archive object, which exists only then.
const ArchiveLibrary& loaded_archive_library();

}  // namespace mirevak::base
