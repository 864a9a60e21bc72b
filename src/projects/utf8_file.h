#pragma once
// Whether a whole open file is UTF-8 text, judged without holding it whole.

#include <filesystem>

#include "base/error.h"

namespace mirevak::projects {

// True when every byte of the open file `fd` from its start belongs to a
// well-formed UTF-8 sequence (a sequence cut by the end of the file is not).
// Read in fixed chunks, so a file of any size costs the same memory; errors
// name `file`.
Result<bool> is_utf8_file(int fd, const std::filesystem::path& file);

}  // namespace mirevak::projects
