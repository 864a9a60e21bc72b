#include "platform/embedded_module.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <map>
#include <mutex>
#include <string>

#include "base/fd_write.h"
#include "base/unique_fd.h"

namespace mirevak::platform {

namespace {

struct LoadedModules {
  std::mutex mutex;
  std::map<std::string, void*, std::less<>> handles;
};

LoadedModules& loaded_modules() {
  static LoadedModules* modules = new LoadedModules;  // never destroyed: modules stay loaded
  return *modules;
}

AppError module_error(std::string_view name, std::string_view text) {
  return AppError::message("cannot load the " + std::string(name) + " module: " + std::string(text));
}

// The dynamic loader reads a module from a file: an anonymous one in memory.
// The file stays open while the process runs: the loader knows a module by
// its path, and a later module given a reused descriptor's path would be
// taken for the one already loaded.
Result<void*> open_module(const EmbeddedModule& module) {
  const std::string name(module.name);
  base::UniqueFd fd(::memfd_create(name.c_str(), MFD_CLOEXEC));
  if (fd.get() < 0) return fail(module_error(module.name, os_error_text(errno)));
  if (const int failed = base::write_all(fd.get(), module.bytes); failed != 0) {
    return fail(module_error(module.name, os_error_text(failed)));
  }
  void* handle = ::dlopen(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(module_error(module.name, ::dlerror()));
  fd.release();
  return handle;
}

}  // namespace

Result<void*> embedded_module_symbol(const EmbeddedModule& module, const char* symbol) {
  LoadedModules& modules = loaded_modules();
  void* handle = nullptr;
  {
    const std::lock_guard lock(modules.mutex);
    auto found = modules.handles.find(module.name);
    if (found == modules.handles.end()) {
      handle = MV_TRY(open_module(module));
      modules.handles.emplace(std::string(module.name), handle);
    } else {
      handle = found->second;
    }
  }
  void* address = ::dlsym(handle, symbol);
  if (!address) return fail(module_error(module.name, "no entry point " + std::string(symbol)));
  return address;
}

}  // namespace mirevak::platform
