#pragma once
// What a desktop host needs from the application to show the page: the page's
// own files, and the allow-list of local files the page may load through the
// `asset` scheme. The composition root fills both from the embedded assets and
// the asset scope, so that the platform layer never depends on the app.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirevak::platform {

struct PageAsset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp;  // the Content-Security-Policy header, for HTML
};

// The page's file under an absolute URL path such as "/index.html" (already
// percent-decoded, without query); none when there is no such file.
using PageSource = std::function<std::optional<PageAsset>(std::string_view path)>;

// Whether the page may read a local file, given its canonical absolute path
// (symbolic links resolved).
using AssetScope = std::function<bool(const std::string& canonical_path)>;

}  // namespace mirevak::platform
