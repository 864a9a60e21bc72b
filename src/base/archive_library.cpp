#include "base/archive_library.h"

#include <dlfcn.h>

#include <string>

namespace mirevak::base {

Result<const ArchiveLibrary*> load_archive_library(const char* file) {
  // Kept loaded for the process's life: archives may be open on any thread.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(AppError::message(std::string("cannot load ") + file + ": " + ::dlerror()));
  auto* library = new ArchiveLibrary;
#define MV_ARCHIVE_LOAD(name)                                                        \
  library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));       \
  if (!library->name) {                                                              \
    delete library;                                                                  \
    return fail(AppError::message(std::string(file) + " has no function " + #name)); \
  }
  MV_ARCHIVE_FUNCTIONS(MV_ARCHIVE_LOAD)
#undef MV_ARCHIVE_LOAD
  return library;
}

Result<const ArchiveLibrary*> archive_library() {
  static const Result<const ArchiveLibrary*> loaded = load_archive_library(kArchiveLibraryFile);
  return loaded;
}

const ArchiveLibrary& loaded_archive_library() { return **archive_library(); }

}  // namespace mirevak::base
