#pragma once
// Keeping a path inside a folder. The comparison is by whole components on
// canonical paths (every link resolved), so neither "..", a symbolic link nor
// a sibling whose name merely starts the same ("/a/bc" beside "/a/b") leads
// out of the folder.

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace mirevak::base {

// The absolute form of an existing path with every link, "." and ".."
// resolved. Io error naming `path` as given when it does not exist or
// cannot be resolved; InvalidInput kNulInPathText for a path holding a NUL
// byte.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether `path` is `root` itself or lies below it, comparing whole
// components byte for byte. Pure text: pass canonical forms of both.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& path);

// The part of `path` below `root` ("" for the root itself), when `path` is
// within `root` by is_within; none otherwise.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace mirevak::base
