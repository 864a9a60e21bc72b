#pragma once
// Reading, scaling and writing pictures. libvips does it in a module of its
// own (agent/vips/), loaded the first time a picture is handled, so that runs
// without pictures never load the image libraries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace mirevak::agent {

// The most pixels a picture may have to be converted: 16,384 × 16,384, more
// than any camera takes. Converting streams the picture, so its memory stays
// bounded whatever the size; the count bounds the time a conversion takes.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{16384} * 16384;

// The most a decode that must hold the whole picture may hold: an interlaced
// PNG or a progressive JPEG (whose decoder keeps every pixel, or every
// coefficient, until the last pass) and any format other than PNG, JPEG and
// WebP read in one pass. Such a picture has a lower pixel limit, this
// divided by what it holds for each pixel (its bands at their depth; two
// bytes a band for a JPEG's coefficients; twice its bands at their depth
// for other formats): a 24-megapixel progressive photo passes, a 12,000 ×
// 12,000 one does not.
inline constexpr std::uint64_t kMaxHeldPictureBytes = std::uint64_t{256} << 20;

struct PngConversion {
  enum class Failure { none, unknown_format, undecodable, too_many_pixels, unencodable };
  Failure failure = Failure::none;
  std::string text;           // the library's message when it failed
  int width = 0, height = 0;  // what the header says, once it was read
  // The pixel limit that refused it (too_many_pixels): kMaxPicturePixels, or
  // the lower one of a picture that must be held whole.
  std::uint64_t pixel_limit = kMaxPicturePixels;
  std::string png;
};

// Both work on a picture's bytes as the caller read them, never on a file
// name: the library keeps what it decoded by name, so a picture replaced
// under the same name would otherwise come back with its old pixels.
struct ImageCodec {
  // The width and height in the picture's header, without decoding the pixels.
  std::optional<std::pair<int, int>> (*header_size)(std::string_view bytes);
  // The picture scaled down with Lanczos3 to fit within max_side × max_side
  // when it is larger, and written as PNG. It is shrunk while it loads (in
  // one pass from top to bottom, a JPEG decoded at a fraction of its size),
  // never decoded whole where its format allows; a picture of more than
  // kMaxPicturePixels, or one that must be held whole and would hold more
  // than kMaxHeldPictureBytes, is refused from its header.
  PngConversion (*fit_to_png)(std::string_view bytes, int max_side);
};

inline constexpr const char* kImageCodecEntry = "mirevak_image_codec_entry";

// The codec, its module loaded on the first call.
Result<const ImageCodec*> image_codec();

}  // namespace mirevak::agent
