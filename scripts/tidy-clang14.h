// Included by scripts/tidy.sh into every file clang-tidy reads. clang-tidy 14
// parses with Clang 14, which the headers we build with (GCC 12's standard
// library, Asio) do not fully recognise; these lines make it see the same code
// that GCC compiles. Nothing here is part of the build.
#pragma once

#if defined(__clang__) && __clang_major__ < 15

// Asio enables its coroutine support for Clang only with the old Coroutines
// TS; Clang 14 has the C++20 coroutines that GCC uses.
#define ASIO_HAS_CO_AWAIT 1

// GCC 12's <source_location> needs a builtin that Clang has from version 15.
namespace std {
struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
}  // namespace std

#endif
