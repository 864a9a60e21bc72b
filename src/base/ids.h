#pragma once
// Record identifiers and random tokens.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/time.h"

namespace mirevak::base {

// "{prefix}-{unix nanoseconds}-{counter}", e.g. "project-1765688551123456789-1".
// The counter is process-wide, starts at 1 and is taken atomically, so two
// ids of one process differ even when the clock has not moved.
std::string make_id(std::string_view prefix, const Clock& clock = system_clock());

// n_bytes from the system's secure random source, as 2*n_bytes lowercase
// hexadecimal digits.
std::string random_hex(std::size_t n_bytes);

}  // namespace mirevak::base
