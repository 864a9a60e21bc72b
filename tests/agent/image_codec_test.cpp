// The picture codec, loaded from the module the program carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "agent/image_codec.h"

namespace mirevak::agent {
namespace {

// A binary PPM of one colour.
std::string ppm(int width, int height) {
  return "P6\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n255\n" +
         std::string(static_cast<std::size_t>(width) * height * 3, '\x40');
}

// Width and height from a PNG's header chunk.
std::pair<int, int> png_size(const std::string& png) {
  auto be32 = [&](std::size_t at) {
    return (std::uint8_t(png[at]) << 24) | (std::uint8_t(png[at + 1]) << 16) | (std::uint8_t(png[at + 2]) << 8) |
           std::uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST(ImageCodec, LoadsAndFitsALargePictureAndTellsFailuresApart) {
  auto codec = image_codec();
  ASSERT_TRUE(codec) << codec.error().display();

  const std::string picture = ppm(3072, 100);
  EXPECT_EQ((*codec)->header_size(picture), std::make_pair(3072, 100));
  const PngConversion wide = (*codec)->fit_to_png(picture, 1536);
  ASSERT_EQ(wide.failure, PngConversion::Failure::none) << wide.text;
  ASSERT_GT(wide.png.size(), 24u);
  EXPECT_EQ(wide.png.substr(1, 3), "PNG");
  EXPECT_EQ(png_size(wide.png), std::make_pair(1536, 50));

  EXPECT_EQ((*codec)->header_size("not a picture"), std::nullopt);
  EXPECT_EQ((*codec)->fit_to_png("not a picture", 1536).failure, PngConversion::Failure::unknown_format);
  // Pixels cut short: recognised by the header, then failing to decode.
  EXPECT_EQ((*codec)->fit_to_png(picture.substr(0, picture.size() / 2), 1536).failure,
            PngConversion::Failure::undecodable);

  // A second call finds the module loaded.
  auto again = image_codec();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *codec);
}

}  // namespace
}  // namespace mirevak::agent
