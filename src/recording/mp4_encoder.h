#pragma once
// The video encoder of a recording: BGRA pictures of one fixed size in, an
// H.264 video (8 Mbit/s, no sound) in an MPEG-4 file out. Each picture
// carries its own time; the first one is the video's time 0.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/error.h"

namespace mirevak::recording {

struct Mp4EncoderState;

class Mp4Encoder {
 public:
  static constexpr std::int64_t kBitRate = 8'000'000;
  static constexpr int kNominalFrameRate = 60;

  // Creates (or empties) the file at `path` and prepares the encoder; a link
  // planted at `path` is refused rather than followed. Failures carry the
  // encoder's text ("I/O error: ..." for the file, "FFmpeg error: ..." else).
  static Result<std::unique_ptr<Mp4Encoder>> create(const std::filesystem::path& path, std::uint32_t width,
                                                    std::uint32_t height);
  ~Mp4Encoder();

  // Encodes one picture (width × height × 4 bytes, top-down rows) taken at
  // `time` (100-ns units, any origin). The bytes may be rewritten once this
  // returns. Times that do not move forward are nudged after the last one.
  Status send(const std::uint8_t* bgra, std::int64_t time);

  // Flushes the encoder and completes the file; at most once.
  Status finish();

  std::uint32_t width() const;
  std::uint32_t height() const;

 private:
  explicit Mp4Encoder(std::unique_ptr<Mp4EncoderState> state);
  std::unique_ptr<Mp4EncoderState> state_;
};

}  // namespace mirevak::recording
