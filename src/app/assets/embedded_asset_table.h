#pragma once
// The page's files as built into the executable. The table itself is generated
// at build time from the page's distribution folder (tools/embed_assets.cpp).

#include <cstddef>
#include <span>
#include <string_view>

namespace mirevak::app {

struct EmbeddedAsset {
  std::string_view key;           // path in the distribution folder with a leading "/"
  std::string_view content_type;  // chosen by file extension
  const unsigned char* packed;    // the file as one Brotli stream
  std::size_t packed_size;
  std::size_t unpacked_size;
};

// Hash sources ("'sha256-<base64>'") of the inline scripts of one HTML asset.
struct InlineScriptHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;                     // sorted by key
  std::span<const std::string_view> global_script_hashes;    // one per script asset, in key order
  std::span<const InlineScriptHashes> inline_script_hashes;  // one per HTML asset, in key order
};

// The table built into this executable.
const EmbeddedAssetTable& embedded_asset_table();

}  // namespace mirevak::app
