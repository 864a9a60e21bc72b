#pragma once
// Standard Base64 (RFC 4648: "+" and "/", "=" padding).

#include <optional>
#include <string>
#include <string_view>

namespace mirevak::base {

std::string encode_base64(std::string_view bytes);

// Strict reading: padding where the length needs it, no white space or
// other characters, and the unused bits of the last character zero. None
// for any other text; the empty text is zero bytes.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace mirevak::base
