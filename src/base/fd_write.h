#pragma once
// Writing to a file descriptor in full.

#include <string_view>

namespace mirevak::base {

// Writes all of `bytes`, going on after interruptions and short writes;
// answers 0 or the errno value of the failure.
int write_all(int fd, std::string_view bytes);

}  // namespace mirevak::base
