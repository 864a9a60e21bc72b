/*
 * Converts bytes to padded Base64 and back through libsodium, with one variant for both
 * directions.
 */
#include "base/base64.h"

#include <sodium.h>

namespace mirevak::base {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}

std::string encode_base64(std::string_view bytes) {
  // The length macro counts a terminating NUL: 3 bytes need 4 characters plus 1.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kVariant);
  text.pop_back();  // the terminating NUL
  return text;
}

std::optional<std::string> decode_base64(std::string_view text) {
  // An upper bound, cut to the real length below: 8 characters reserve 9 bytes and decode to at
  // most 6.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  // Without an end pointer libsodium refuses text left over after the data.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, kVariant) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace mirevak::base
