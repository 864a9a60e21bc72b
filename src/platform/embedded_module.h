#pragma once
// Shared objects that the program carries inside its own file and loads the
// first time one of them is needed. What only some runs use (the desktop's
// window system, the image and video libraries) is then linked into a module
// instead of the program, so a run without a window does not load it, and the
// program stays one file that an update replaces whole.
//
// A module is built and carried by mv_embedded_module()
// (cmake/EmbeddedModule.cmake), which defines its bytes between the symbols
// mv_module_<name>_begin and mv_module_<name>_end. Its own code may call into
// the program: programs that carry modules export their symbols for them.

#include <string_view>

#include "base/error.h"

namespace mirevak::platform {

struct EmbeddedModule {
  std::string_view name;
  std::string_view bytes;
};

// The address of `symbol` in the module, loading the module on the first call
// (once per process, whichever thread asks). The error names the module and
// carries the dynamic loader's text.
Result<void*> embedded_module_symbol(const EmbeddedModule& module, const char* symbol);

// The module's entry point: a function of no arguments returning `Entry`.
template <class Entry>
Result<Entry> embedded_module_entry(const EmbeddedModule& module, const char* symbol) {
  void* address = MV_TRY(embedded_module_symbol(module, symbol));
  return reinterpret_cast<Entry (*)()>(address)();
}

}  // namespace mirevak::platform
