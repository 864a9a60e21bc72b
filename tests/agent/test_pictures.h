#pragma once
// Pictures for the image attachment tests, drawn and measured with libvips
// itself (the program reaches it only through its picture module).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <vips/vips8>

namespace mirevak::test {

// A grey picture, or noise (which PNG cannot compress), of the given size;
// its folders are made.
inline void write_image(const std::filesystem::path& file, int width, int height, bool noise = false) {
  if (VIPS_INIT("test") != 0) vips_error_clear();
  std::filesystem::create_directories(file.parent_path());
  auto band = [&] {
    return vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 80.0)->set("mean", 128.0));
  };
  const vips::VImage image = noise ? band().bandjoin({band(), band()}) : vips::VImage::black(width, height) + 128;
  image.cast(VIPS_FORMAT_UCHAR).write_to_file(file.c_str());
}

// Width and height, from the file's bytes: libvips keeps pictures it loaded
// by name, and the tests replace pictures under their names.
inline std::pair<int, int> size_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto image = vips::VImage::new_from_buffer(bytes, "");
  return {image.width(), image.height()};
}

}  // namespace mirevak::test
