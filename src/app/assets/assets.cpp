/*
 * Serves one embedded file in two steps: a binary search finds the record for a key, then its
 * Brotli stream is unpacked into a fresh string. HTML also gets a security policy chosen by its
 * key. Nothing is cached, so each request unpacks again.
 */
#include "app/assets/assets.h"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

#include "app/assets/content_security_policy.h"

namespace mirevak::app {

const EmbeddedAsset* find_asset(std::string_view key, const EmbeddedAssetTable& table) {
  const auto it = std::lower_bound(table.assets.begin(), table.assets.end(), key,
                                   [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  // The search lands on the first key not less than the one sought: with only "/a" and "/c" in the
  // table, "/b" lands on "/c", and the equality test makes that null.
  if (it == table.assets.end() || it->key != key) return nullptr;
  return &*it;
}

Result<std::string> unpack_brotli(std::span<const unsigned char> packed, std::size_t unpacked_size) {
  std::string out(unpacked_size, '\0');
  // One spare byte, so a stream that is longer than recorded is caught.
  out.push_back('\0');
  std::size_t decoded = out.size();
  const auto rc =
      BrotliDecoderDecompress(packed.size(), packed.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // For a recorded 10 bytes the buffer holds 11: an 11-byte stream decodes but fails the size
  // test, and a longer one fails in the decoder.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != unpacked_size) {
    return fail(AppError::message("embedded asset is damaged (Brotli stream does not unpack)"));
  }
  out.resize(unpacked_size);
  return out;
}

Result<ServedAsset> serve_asset(const EmbeddedAsset& asset, std::span<const std::string> nonces,
                                const EmbeddedAssetTable& table) {
  auto body = MV_TRY(unpack_brotli({asset.packed, asset.packed_size}, asset.unpacked_size));
  ServedAsset served{std::move(body), std::string(asset.content_type), {}};
  if (asset.content_type == "text/html") {
    served.content_security_policy = content_security_policy_for(asset.key, table, nonces);
  }
  return served;
}

}  // namespace mirevak::app
