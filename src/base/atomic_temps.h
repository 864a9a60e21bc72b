#pragma once
// The temporary files of atomic_write (base/fs.h) that a writer killed
// mid-write left behind, and their removal.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace mirevak::base {

// Removes the temporary files of atomic_write that a killed writer left in
// `dir` (not below it): regular files whose name has the temporary form,
// not locked by a writer, and unchanged for `min_age`. Links, folders and
// every other name are left alone. Answers how many were removed; a folder
// that cannot be read removes nothing.
std::size_t remove_stale_atomic_temps(const std::filesystem::path& dir,
                                      std::chrono::seconds min_age = std::chrono::minutes(1));

// Whether a file name has the form of atomic_write's temporary files:
// ".<target name>.tmp-" and six letters or digits.
bool is_atomic_temp_name(std::string_view name);

}  // namespace mirevak::base
