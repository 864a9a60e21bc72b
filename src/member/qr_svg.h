#pragma once
// A payment link drawn as a QR code in SVG.

#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::member {

// Encodes the text (bytes as given) at error-correction level M in the
// smallest version that holds it, and draws it with a 4-module quiet zone,
// square modules of ceil(256 / (N + 8)) pixels (N modules per side), dark
// "#111827" on "#ffffff". Fails with "生成二维码失败: {}" (e.g. "data too
// long").
Result<std::string> render_qr_svg(std::string_view text);

}  // namespace mirevak::member
