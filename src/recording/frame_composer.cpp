/*
 * Fits a captured window image into a BGRA picture of fixed size, keeping its proportions and
 * centring it on black. An image that already has the right size is copied unchanged; others are
 * scaled by picking the nearest earlier source pixel. The caller's buffer is resized and fully
 * overwritten, so it can be reused from picture to picture.
 */
#include "recording/frame_composer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace mirevak::recording {

// Rounds down to an even number, at least 2: 1281 gives 1280, and 0 or a negative side gives 2.
std::uint32_t even_side(int window_side) {
  if (window_side < 3) return 2;
  return static_cast<std::uint32_t>(window_side) & ~1u;
}

namespace {

// Rounds half away from zero into a side of at least 1 (saturating).
std::uint64_t scaled_side(double exact) {
  const double rounded = std::round(exact);
  std::uint64_t side = 0;
  // Written as a negation so that NaN lands here too.
  if (!(rounded > 0)) {
    side = 0;
  } else if (rounded >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    side = std::numeric_limits<std::uint64_t>::max();
  } else {
    side = static_cast<std::uint64_t>(rounded);
  }
  return std::max<std::uint64_t>(side, 1);
}

}  // namespace

void compose_picture(const platform::WindowFrame& frame, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& picture) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  picture.resize(row * height);
  const auto frame_width = static_cast<std::uint64_t>(std::max(frame.width, 0));
  const auto frame_height = static_cast<std::uint64_t>(std::max(frame.height, 0));
  if (frame_width == width && frame_height == height) {
    std::memcpy(picture.data(), frame.pixels, picture.size());
    return;
  }
  const std::uint32_t black = 0xFF000000u;  // little-endian B, G, R, A = 0, 0, 0, 255
  for (std::size_t i = 0; i < picture.size(); i += 4) std::memcpy(picture.data() + i, &black, 4);
  if (frame_width == 0 || frame_height == 0) return;

  // The smaller ratio makes both sides fit: 1000x500 into 1280x720 gives 1.28, so 1280x640 with 40
  // black rows above and below.
  double s = std::min(static_cast<double>(width) / static_cast<double>(frame_width),
                      static_cast<double>(height) / static_cast<double>(frame_height));
  if (std::isnan(s)) s = static_cast<double>(width) / static_cast<double>(frame_width);
  // Capped because rounding up past the picture would make the unsigned offsets below wrap around.
  const std::uint64_t sw = std::min<std::uint64_t>(scaled_side(static_cast<double>(frame_width) * s), width);
  const std::uint64_t sh = std::min<std::uint64_t>(scaled_side(static_cast<double>(frame_height) * s), height);
  const std::uint64_t ox = (width - sw) / 2;
  const std::uint64_t oy = (height - sh) / 2;
  const std::size_t frame_row = static_cast<std::size_t>(frame_width) * 4;
  for (std::uint64_t y = 0; y < sh; ++y) {
    // Since y stays below sh, the source row stays below frame_height: row 639 of 640 reads 499 of
    // 500.
    const std::uint8_t* source_row = frame.pixels + (y * frame_height / sh) * frame_row;
    std::uint8_t* target = picture.data() + (oy + y) * row + ox * 4;
    for (std::uint64_t x = 0; x < sw; ++x) std::memcpy(target + x * 4, source_row + (x * frame_width / sw) * 4, 4);
  }
}

}  // namespace mirevak::recording
