// Fitting captured frames into the recording's picture: rows kept top-down,
// other sizes scaled by nearest neighbour and centred on opaque black.

#include "recording/frame_composer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mirevak::recording {
namespace {

// No numbered pixel can equal this: their top byte is zero as long as a frame has fewer than 4096
// rows, so black is never mistaken for part of the picture.
constexpr std::uint32_t kBlack = 0xFF000000u;

// A frame whose every pixel names its own column and row.
struct NumberedFrame {
  int width, height;
  std::vector<std::uint8_t> pixels;
  NumberedFrame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The column takes the low 12 bits and the row those above, so column 5 of row 2 is 2 *
        // 4096 + 5 = 8197. Columns must stay below 4096 for values to be unique.
        const std::uint32_t value = (static_cast<std::uint32_t>(y) << 12) | static_cast<std::uint32_t>(x);
        std::memcpy(&pixels[(static_cast<std::size_t>(y) * w + x) * 4], &value, 4);
      }
  }
  // The frame only points into pixels, so this object must outlive it.
  platform::WindowFrame frame() const { return {width, height, pixels.data()}; }
  static std::uint32_t at(int x, int y) {
    return (static_cast<std::uint32_t>(y) << 12) | static_cast<std::uint32_t>(x);
  }
};

std::uint32_t pixel(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  std::uint32_t value;
  std::memcpy(&value, &picture[(static_cast<std::size_t>(y) * width + x) * 4], 4);
  return value;
}

TEST(EvenSide, EveryRecordingSideIsEvenAndAtLeastTwo) {
  // Odd sizes round down, 1281 to 1280, and anything below 2 becomes 2, negative sizes included.
  const std::vector<std::pair<int, std::uint32_t>> cases = {
      {-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1079, 1078}, {1080, 1080}, {1281, 1280}, {1919, 1918}};
  for (auto [window, recorded] : cases) EXPECT_EQ(even_side(window), recorded) << window;
}

TEST(ComposePicture, AFrameOfTheRecordingSizeIsCopiedTopDown) {
  NumberedFrame source(6, 4);
  std::vector<std::uint8_t> picture;
  // Every pixel differs, so a picture flipped or mirrored on the way would not compare equal.
  compose_picture(source.frame(), 6, 4, picture);
  ASSERT_EQ(picture.size(), 6u * 4 * 4);
  EXPECT_EQ(picture, source.pixels);
}

TEST(ComposePicture, OtherSizesAreScaledAndCentredOnBlack) {
  struct Case {
    int frame_width, frame_height;
    std::uint32_t width, height;
    std::uint32_t left, top, scaled_width, scaled_height;  // where the frame lands
  };
  // The tighter side sets the scale and the other is rounded down. For 1300x700 the width fits
  // exactly: 700 * 1280 / 1300 gives 689 rows, leaving 31, of which 31 / 2 = 15 go above.
  const std::vector<Case> cases = {
      {1282, 722, 1280, 720, 1, 0, 1278, 720},   // slightly larger: a one-pixel band at each side
      {1300, 700, 1280, 720, 0, 15, 1280, 689},  // wider in proportion: bands above (15) and below (16)
      {640, 360, 1280, 720, 0, 0, 1280, 720},    // half size: doubled, no band
      {100, 400, 200, 200, 75, 0, 50, 200},      // taller in proportion: bands left and right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame_width) + "x" + std::to_string(c.frame_height));
    NumberedFrame source(c.frame_width, c.frame_height);
    std::vector<std::uint8_t> picture;
    compose_picture(source.frame(), c.width, c.height, picture);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    // A grid of samples instead of each pixel, to keep the test quick; the edges it may step over
    // are checked separately below.
    for (std::uint32_t y = 0; y < c.height; y += 7) {
      for (std::uint32_t x = 0; x < c.width; x += 5) {
        const bool inside = x >= c.left && x < c.left + c.scaled_width && y >= c.top && y < c.top + c.scaled_height;
        // Nearest neighbour by integer division: in the doubled case, column 10 of the picture
        // shows column 10 * 640 / 1280 = 5 of the frame.
        const std::uint32_t want =
            inside ? NumberedFrame::at(static_cast<int>((x - c.left) * c.frame_width / c.scaled_width),
                                       static_cast<int>((y - c.top) * c.frame_height / c.scaled_height))
                   : kBlack;
        ASSERT_EQ(pixel(picture, c.width, x, y), want) << "at " << x << "," << y;
      }
    }
    // The bands' edges exactly.
    if (c.left > 0) {
      EXPECT_EQ(pixel(picture, c.width, c.left - 1, c.top), kBlack);
      EXPECT_NE(pixel(picture, c.width, c.left, c.top), kBlack);
      EXPECT_EQ(pixel(picture, c.width, c.left + c.scaled_width, c.top), kBlack);
    }
    if (c.top > 0) {
      EXPECT_EQ(pixel(picture, c.width, c.left, c.top - 1), kBlack);
      EXPECT_EQ(pixel(picture, c.width, c.left, c.top + c.scaled_height), kBlack);
      // When the rows left over are odd in number the extra one goes below: 15 above and 15 + 31 %
      // 2 = 16 below.
      EXPECT_EQ(c.height - c.top - c.scaled_height, c.top + (c.height - c.scaled_height) % 2);
    }
  }
}

}  // namespace
}  // namespace mirevak::recording
