#pragma once
// Opening a local file for the page: the file actually opened (links
// resolved) is what the asset scope judges, never the name asked for.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/page_source.h"

namespace mirevak::platform {

struct OpenedAsset {
  int fd = -1;  // the caller closes it
  std::string canonical_path;
  std::uint64_t size = 0;
};

enum class AssetRefusal { Missing, Forbidden };

// Opens `path` for reading, without blocking on a FIFO; refused when it
// cannot be opened, is not a regular file or lies outside the scope.
std::variant<OpenedAsset, AssetRefusal> open_asset(const std::string& path, const AssetScope& scope);

// The MIME type of a file, judged by its name.
std::string mime_type_for(const std::string& path);

}  // namespace mirevak::platform
