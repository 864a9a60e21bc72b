#pragma once
// Reading, scaling and writing pictures. libvips does it in a module of its
// own (agent/vips/), loaded the first time a picture is handled, so that runs
// without pictures never load the image libraries.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace mirevak::agent {

struct PngConversion {
  enum class Failure { none, unknown_format, undecodable, unencodable };
  Failure failure = Failure::none;
  std::string text;  // the library's message when it failed
  std::string png;
};

// Both work on a picture's bytes as the caller read them, never on a file
// name: the library keeps what it decoded by name, so a picture replaced
// under the same name would otherwise come back with its old pixels.
struct ImageCodec {
  // The width and height in the picture's header, without decoding the pixels.
  std::optional<std::pair<int, int>> (*header_size)(std::string_view bytes);
  // The picture decoded whole, scaled down with Lanczos3 to fit within
  // max_side × max_side when it is larger, and written as PNG.
  PngConversion (*fit_to_png)(std::string_view bytes, int max_side);
};

inline constexpr const char* kImageCodecEntry = "mirevak_image_codec_entry";

// The codec, its module loaded on the first call.
Result<const ImageCodec*> image_codec();

}  // namespace mirevak::agent
