/*
 * Fills a table of library functions from a shared library and keeps the first outcome, table or
 * error, for the whole process.
 */
#include "base/archive_library.h"

#include <memory>

#include "base/shared_library.h"

namespace mirevak::base {

Result<const ArchiveLibrary*> load_archive_library(const char* file) {
  void* handle = MV_TRY(open_shared_library(file));
  auto library = std::make_unique<ArchiveLibrary>();
#define MV_ARCHIVE_LOAD(name) MV_LOAD_LIBRARY_FUNCTION(library, handle, file, name);
  MV_ARCHIVE_FUNCTIONS(MV_ARCHIVE_LOAD)
#undef MV_ARCHIVE_LOAD
  return library.release();
}

Result<const ArchiveLibrary*> archive_library() {
  static const Result<const ArchiveLibrary*> loaded = load_archive_library(kArchiveLibraryFile);
  return loaded;
}

// Unwraps the result and then the pointer without a check, so archive_library() must have
// succeeded before.
const ArchiveLibrary& loaded_archive_library() { return **archive_library(); }

}  // namespace mirevak::base
