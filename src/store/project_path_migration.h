#pragma once
// Rewriting the stored project paths after the workspace directory has moved.
//
// Paths are compared as paths, component by component, with "/" the only
// separator and letter case significant: the file systems we run on are
// case-sensitive, so "/home/u/Work" does not lie under "/home/u/work".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/database.h"

namespace mirevak::store {

// The part of `path` below `root`, its components joined with "/": "" for the
// root itself, none when the path does not lie under the root. Repeated
// separators and "." components are ignored; a root without components
// (an empty text) holds nothing.
std::optional<std::string> path_below_root(std::string_view path, std::string_view root);

// `root` joined with `rest`; an empty rest leaves the root followed by "/".
std::string join_below_root(std::string_view root, std::string_view rest);

// Moves every project under old_root to the same place under new_root, all
// in one transaction with one time stamp. Answers the number moved. A path
// that would collide with another project's fails on the unique constraint
// and nothing is changed.
Result<std::uint64_t> migrate_project_paths(const Database& database, const std::string& old_root,
                                            const std::string& new_root);

}  // namespace mirevak::store
