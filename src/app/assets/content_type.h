#pragma once

#include <string_view>

namespace mirevak::app {

// The content type an asset is served with, by the extension of its path
// (any case); "application/octet-stream" when the extension is unknown.
std::string_view content_type_for_path(std::string_view path);

// Whether a content type is one the page runs as script.
bool is_script_content_type(std::string_view content_type);

}  // namespace mirevak::app
