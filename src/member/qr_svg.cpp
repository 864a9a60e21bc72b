/*
 * Encodes bytes with libqrencode and writes the symbol as one SVG string: a light background and a
 * single path holding one closed square per dark module. Sizes are whole pixels, so the squares
 * meet without gaps.
 */
#include "member/qr_svg.h"
#include "base/cause.h"
#include "member/member_refusals.h"

#include <fmt/format.h>
#include <qrencode.h>

#include <cerrno>
#include <iterator>
#include <memory>

namespace mirevak::member {

namespace {

struct QrDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

std::string encoder_error(int error) {
  switch (error) {
    case ERANGE: return "data too long";
    case EINVAL: return "invalid input";
    case ENOMEM: return "out of memory";
    default: return "encoding failed";
  }
}

constexpr int kQuietZone = 4;
constexpr int kMinPicture = 256;

}  // namespace

Result<std::string> render_qr_svg(std::string_view text) {
  // Cleared first because the encoder gives its reason only through errno, and an older value
  // would be taken for its own.
  errno = 0;
  std::unique_ptr<QRcode, QrDeleter> code(QRcode_encodeData(
      static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!code) return fail(AppError::message(base::with_cause(kQrCodeFailedText, encoder_error(errno))));

  const int modules = code->width;
  // Integer division rounded up. For 21 modules the side is 29 cells: (256 + 28) / 29 = 9, which
  // makes a picture of 261 pixels.
  const int cell = (kMinPicture + modules + 2 * kQuietZone - 1) / (modules + 2 * kQuietZone);
  const std::string side = std::to_string((modules + 2 * kQuietZone) * cell);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + side + "\" height=\"" +
                    side + "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + side + "\" height=\"" + side + "\" fill=\"#ffffff\"/>";
  svg += "<path fill=\"#111827\" d=\"";
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      // The lowest bit of each module's byte says whether it is dark.
      if ((code->data[y * modules + x] & 1) == 0) continue;
      // Draws right, down, left and closes; with 9-pixel cells the top left module becomes "M36
      // 36h9v9h-9z".
      fmt::format_to(std::back_inserter(svg), "M{} {}h{}v{}h-{}z", (x + kQuietZone) * cell, (y + kQuietZone) * cell,
                     cell, cell, cell);
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace mirevak::member
