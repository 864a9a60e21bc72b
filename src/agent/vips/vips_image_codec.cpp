// The picture codec of image attachments, on libvips; built as a module the
// program loads on first use (agent/image_codec.h).
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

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

bool flag_set(VipsImage* header, const char* name) {
  int value = 0;
  return vips_image_get_typeof(header, name) != 0 && vips_image_get_int(header, name, &value) == 0 && value != 0;
}

// The pixel limit of the picture whose header is `header`, read by `loader`
// (its type name): the pixel limit of a streamed decode for a PNG or JPEG
// read in one pass and for WebP (its decoder shrinks while it reads), the
// held-picture budget divided by what each pixel holds for everything else.
std::uint64_t pixel_limit_of(VipsImage* header, std::string_view loader) {
  const auto is = [&](std::string_view kind) { return loader.find(kind) != std::string_view::npos; };
  const bool whole = flag_set(header, "interlaced") || flag_set(header, "jpeg-multiscan");
  if ((is("Jpeg") || is("Png")) && !whole) return kMaxPicturePixels;
  if (is("Webp")) return kMaxPicturePixels;
  const auto bands = static_cast<std::uint64_t>(std::max(1, vips_image_get_bands(header)));
  const auto depth =
      static_cast<std::uint64_t>(std::max<guint64>(1, vips_format_sizeof(vips_image_get_format(header))));
  // A progressive JPEG keeps a 16-bit coefficient for every sample; an
  // interlaced PNG its pixels; any other format is counted twice over, for
  // a decoder that keeps its own frame beside the picture it hands on.
  std::uint64_t per_pixel = 2 * bands * depth;
  if (is("Jpeg")) per_pixel = 2 * bands;
  if (is("Png")) per_pixel = bands * depth;
  return std::min(kMaxPicturePixels, kMaxHeldPictureBytes / per_pixel);
}

PngConversion failed(PngConversion::Failure failure, std::string text) {
  return {.failure = failure, .text = std::move(text), .png = {}};
}

PngConversion fit_to_png(std::string_view bytes, int max_side) {
  ensure_vips();
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!loader) {
    vips_error_clear();
    return failed(PngConversion::Failure::unknown_format, "unsupported image format");
  }
  // The header first: its size, and whether the picture must be held whole
  // to be decoded, decide whether the pixels are read at all.
  VipsImage* header = open_buffer(bytes, VIPS_ACCESS_SEQUENTIAL);
  if (!header) return failed(PngConversion::Failure::undecodable, vips_error_text());
  const int width = vips_image_get_width(header), height = vips_image_get_height(header);
  const std::uint64_t limit = pixel_limit_of(header, loader);
  g_object_unref(header);
  if (std::uint64_t(width) * std::uint64_t(height) > limit) {
    PngConversion refused = failed(PngConversion::Failure::too_many_pixels, {});
    refused.width = width;
    refused.height = height;
    refused.pixel_limit = limit;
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
