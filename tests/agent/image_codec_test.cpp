// The picture codec, loaded from the module the program carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "agent/image_codec.h"
#include "app/temp_home.h"

namespace mirevak::agent {
namespace {

// A binary PPM of one colour.
void write_ppm(const std::filesystem::path& path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  out << std::string(static_cast<std::size_t>(width) * height * 3, '\x40');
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
  app::testing::TempDir dir;
  auto codec = image_codec();
  ASSERT_TRUE(codec) << codec.error().display();

  write_ppm(dir / "wide.ppm", 3072, 100);
  EXPECT_EQ((*codec)->header_size((dir / "wide.ppm").string()), std::make_pair(3072, 100));
  const PngConversion wide = (*codec)->fit_to_png((dir / "wide.ppm").string(), 1536);
  ASSERT_EQ(wide.failure, PngConversion::Failure::none) << wide.text;
  ASSERT_GT(wide.png.size(), 24u);
  EXPECT_EQ(wide.png.substr(1, 3), "PNG");
  EXPECT_EQ(png_size(wide.png), std::make_pair(1536, 50));

  std::ofstream(dir / "notes.png") << "not a picture";
  EXPECT_EQ((*codec)->header_size((dir / "notes.png").string()), std::nullopt);
  EXPECT_EQ((*codec)->fit_to_png((dir / "notes.png").string(), 1536).failure, PngConversion::Failure::unknown_format);

  // A second call finds the module loaded.
  auto again = image_codec();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *codec);
}

}  // namespace
}  // namespace mirevak::agent
