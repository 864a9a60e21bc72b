#pragma once
// How a path chosen in a native dialog becomes the text the page gets.

#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::app {

// A verbatim drive path ("\\?\C:\dir\file") loses its "\\?\" prefix when the
// plain form names the same file (ordinary, valid component names and at
// most 260 UTF-16 units in all); any other path is kept as it is. An entry
// that is a URL must be a file URL (no host or "localhost") and becomes its
// decoded path; any other URL fails.
Result<std::string> display_path(std::string_view entry);

}  // namespace mirevak::app
