#pragma once
// Serving the page's embedded files: lookup by key, unpacking, headers.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/assets/embedded_asset_table.h"
#include "base/error.h"

namespace mirevak::app {

struct ServedAsset {
  std::string body;  // the file's bytes as the page's build produced them
  std::string content_type;
  std::string content_security_policy;  // only for HTML assets, else empty
};

// The asset under a key such as "/index.html"; null when there is none.
const EmbeddedAsset* find_asset(std::string_view key, const EmbeddedAssetTable& table = embedded_asset_table());

// Unpacks one Brotli stream that must yield exactly unpacked_size bytes.
Result<std::string> unpack_brotli(std::span<const unsigned char> packed, std::size_t unpacked_size);

// Unpacks an asset on request; nothing is unpacked ahead of time.
Result<ServedAsset> serve_asset(const EmbeddedAsset& asset, std::span<const std::string> nonces = {},
                                const EmbeddedAssetTable& table = embedded_asset_table());

}  // namespace mirevak::app
