#include "base/curl_library.h"

#include <memory>

#include "base/shared_library.h"

namespace mirevak::base {

namespace {

Result<const CurlLibrary*> load_curl_library() {
  void* handle = MV_TRY(open_shared_library(kCurlLibraryFile));
  auto library = std::make_unique<CurlLibrary>();
#define MV_CURL_LOAD(name) MV_LOAD_LIBRARY_FUNCTION(library, handle, kCurlLibraryFile, name);
  MV_CURL_FUNCTIONS(MV_CURL_LOAD)
#undef MV_CURL_LOAD
  // Once, before any handle, as the library asks; the static's guard keeps
  // other threads waiting meanwhile.
  if (library->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return fail(AppError::message(std::string(kCurlLibraryFile) + " could not be initialised"));
  return library.release();
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  static const Result<const CurlLibrary*> loaded = load_curl_library();
  return loaded;
}

const CurlLibrary& curl() { return **curl_library(); }

}  // namespace mirevak::base
