#pragma once
// Reading, scaling and writing pictures. libvips does it in a module of its
// own (agent/vips/), loaded the first time a picture is handled, so that runs
// without pictures never load the image libraries.

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace mirevak::agent {

struct PngConversion {
  enum class Failure { none, unknown_format, undecodable, unencodable };
  Failure failure = Failure::none;
  std::string text;  // the library's message when it failed
  std::string png;
};

struct ImageCodec {
  // The width and height in the file's header, without decoding the pixels.
  std::optional<std::pair<int, int>> (*header_size)(const std::string& path);
  // The picture decoded whole, scaled down with Lanczos3 to fit within
  // max_side × max_side when it is larger, and written as PNG.
  PngConversion (*fit_to_png)(const std::string& path, int max_side);
};

inline constexpr const char* kImageCodecEntry = "mirevak_image_codec_entry";

// The codec, its module loaded on the first call.
Result<const ImageCodec*> image_codec();

}  // namespace mirevak::agent
