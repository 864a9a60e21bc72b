#pragma once
// Pictures for the image attachment tests, drawn and measured with libvips
// itself (the program reaches it only through its picture module).

#include <cstdint>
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

// The PNG `png` with its header claiming `width` × `height`: the pixel data
// stays as it was, far too little for that size.
inline std::string claiming_size(std::string png, std::uint32_t width, std::uint32_t height) {
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // Signature (8 bytes), then the header chunk: length, "IHDR", 13 bytes, CRC.
  put32(16, width);
  put32(20, height);
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);
  return png;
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
