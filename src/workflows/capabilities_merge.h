#pragma once
// Brings the services that the drama defaults govern up to date inside an
// existing drama project's ".mirevak/capabilities.json", keeping everything
// else (hand-added services, the other top-level members, "updatedAt").

#include <filesystem>

#include "base/error.h"

namespace mirevak::workflows {

// No file, text that is not JSON, or a file without a "services" object:
// nothing to do. A file that cannot be read or is not UTF-8: an Io error.
// The file is rewritten only when something changed.
Status merge_default_drama_capabilities(const std::filesystem::path& root);

}  // namespace mirevak::workflows
