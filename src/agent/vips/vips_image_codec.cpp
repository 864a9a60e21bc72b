// The picture codec of image attachments, on libvips; built as a module the
// program loads on first use (agent/image_codec.h).
#include <mutex>

#include <vips/vips8>

#include "agent/image_codec.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

void ensure_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("mirevak-vorn") != 0) vips_error_clear();
    // Every load here is of bytes read once for one turn; a cache of
    // operations could only hand back an earlier picture's result.
    vips_cache_set_max(0);
    // A picture is decoded once, top to bottom, by one decoder; more workers
    // only keep more of its rows at once (several times the memory for a
    // wide picture) without making it any faster.
    vips_concurrency_set(1);
  });
}

std::string vips_error_text() {
  std::string text(base::trim_unicode(vips_error_buffer()));
  vips_error_clear();
  return text.empty() ? "unknown error" : text;
}

// The picture in `bytes` (which must outlive it), its pixels not yet decoded.
VipsImage* open_buffer(std::string_view bytes, VipsAccess access) {
  return vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", access, nullptr);
}

std::optional<std::pair<int, int>> header_size(std::string_view bytes) {
  ensure_vips();
  VipsImage* opened = open_buffer(bytes, VIPS_ACCESS_SEQUENTIAL);
  if (!opened) {
    vips_error_clear();
    return std::nullopt;
  }
  const vips::VImage image(opened);  // takes the reference
  return std::pair<int, int>{image.width(), image.height()};
}

PngConversion failed(PngConversion::Failure failure, std::string text) {
  return {.failure = failure, .text = std::move(text), .png = {}};
}

PngConversion fit_to_png(std::string_view bytes, int max_side) {
  ensure_vips();
  if (!vips_foreign_find_load_buffer(bytes.data(), bytes.size())) {
    vips_error_clear();
    return failed(PngConversion::Failure::unknown_format, "unsupported image format");
  }
  // The header first: its size decides whether the pixels are read at all.
  VipsImage* header = open_buffer(bytes, VIPS_ACCESS_SEQUENTIAL);
  if (!header) return failed(PngConversion::Failure::undecodable, vips_error_text());
  const int width = vips_image_get_width(header), height = vips_image_get_height(header);
  g_object_unref(header);
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxPicturePixels) {
    PngConversion refused = failed(PngConversion::Failure::too_many_pixels, {});
    refused.width = width;
    refused.height = height;
    return refused;
  }
  // Shrunk while it loads: the loader hands the picture down in strips (or
  // decodes a JPEG at a fraction of its size) and only the result is kept.
  // Never enlarged; the orientation tag is left as it was.
  VipsImage* shrunk = nullptr;
  if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), &shrunk, max_side, "height", max_side,
                            "size", VIPS_SIZE_DOWN, "no_rotate", TRUE, nullptr) != 0)
    return failed(PngConversion::Failure::undecodable, vips_error_text());
  vips::VImage image(shrunk);
  try {
    // Decode now so that a damaged file fails here rather than at encoding
    // (and nothing refers to `bytes` once this returns).
    image = image.copy_memory();
  } catch (const vips::VError& e) {
    vips_error_clear();
    return failed(PngConversion::Failure::undecodable, std::string(base::trim_unicode(e.what())));
  }
  g_autofree void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_image_write_to_buffer(image.get_image(), ".png", &buffer, &length, nullptr) != 0) {
    return failed(PngConversion::Failure::unencodable, vips_error_text());
  }
  return {.failure = PngConversion::Failure::none,
          .text = {},
          .png = std::string(static_cast<const char*>(buffer), length)};
}

const ImageCodec codec{.header_size = header_size, .fit_to_png = fit_to_png};

}  // namespace

}  // namespace mirevak::agent

extern "C" const mirevak::agent::ImageCodec* mirevak_image_codec_entry() { return &mirevak::agent::codec; }
