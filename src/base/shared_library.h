#pragma once
// Libraries the program loads the first time it needs them instead of with
// the program (dlopen): a run that never uses one never maps it, nor what
// it brings along. Each user keeps a table of the functions it calls.

#include "base/error.h"

namespace mirevak::base {

// Opens the library for the process's life (calls may come from any thread
// at any time). The error names the file and carries the loader's text.
Result<void*> open_shared_library(const char* file);

// The address of a function of an opened library; an error naming both
// when it has none.
Result<void*> shared_library_function(void* handle, const char* file, const char* name);

}  // namespace mirevak::base

// A member of a table of a library's functions, for MV_LOAD_LIBRARY_FUNCTION.
#define MV_LIBRARY_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;

// Fills `table->name` with the function `name` of the library opened as
// `handle` from `file`, or returns the error from the enclosing function.
#define MV_LOAD_LIBRARY_FUNCTION(table, handle, file, name) \
  (table)->name =                                           \
      reinterpret_cast<decltype(&::name)>(MV_TRY(::mirevak::base::shared_library_function(handle, file, #name)))
