/*
 * Wraps dlopen and dlsym so that a failed load or lookup comes back as an error result instead of
 * a null pointer.
 */
#include "base/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace mirevak::base {

Result<void*> open_shared_library(const char* file) {
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load, not a later call.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(AppError::message(std::string("cannot load ") + file + ": " + ::dlerror()));
  return handle;
}

Result<void*> shared_library_function(void* handle, const char* file, const char* name) {
  void* address = ::dlsym(handle, name);
  if (!address) return fail(AppError::message(std::string(file) + " has no function " + name));
  return address;
}

}  // namespace mirevak::base
