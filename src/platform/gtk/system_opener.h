#pragma once
// Handing addresses and files to the desktop's default handlers: through GIO,
// with no shell and no command line in between.

#include <string>

#include "base/error.h"

namespace mirevak::platform {

// Opens an absolute URI ("https://...", "mailto:...") with its default handler.
Status open_uri_with_system(const std::string& uri);

// Opens a local file or folder, given by its absolute path.
Status open_path_with_system(const std::string& path);

}  // namespace mirevak::platform
