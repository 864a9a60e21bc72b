#pragma once
// The video encoder of a recording: BGRA pictures of one fixed size in, an
// H.264 video (8 Mbit/s, no sound) in an MPEG-4 file out. Each picture
// carries its own time; the first one is the video's time 0.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/error.h"

namespace mirevak::recording {

class Mp4Encoder;

// The encoder module's entry point, mirevak_mp4_encoder_entry, answers this.
using CreateMp4Encoder = Result<std::unique_ptr<Mp4Encoder>> (*)(const std::filesystem::path&, std::uint32_t,
                                                                 std::uint32_t);
inline constexpr const char* kMp4EncoderEntry = "mirevak_mp4_encoder_entry";

class Mp4Encoder {
 public:
  static constexpr std::int64_t kBitRate = 8'000'000;
  static constexpr int kNominalFrameRate = 60;

  // Creates (or empties) the file at `path` and prepares the encoder; a link
  // planted at `path` is refused rather than followed. Failures carry the
  // encoder's text ("I/O error: ..." for the file, "FFmpeg error: ..." else).
  // FFmpeg's libraries are loaded with the first encoder (their module, in
  // recording/ffmpeg/, is carried by the program).
  static Result<std::unique_ptr<Mp4Encoder>> create(const std::filesystem::path& path, std::uint32_t width,
                                                    std::uint32_t height);
  // Loads the libraries now (at most once per process), so that the first
  // encoder starts at once.
  static Result<CreateMp4Encoder> load();
  virtual ~Mp4Encoder() = default;

  // Encodes one picture (width × height × 4 bytes, top-down rows) taken at
  // `time` (100-ns units, any origin). The bytes may be rewritten once this
  // returns. Times that do not move forward are nudged after the last one.
  virtual Status send(const std::uint8_t* bgra, std::int64_t time) = 0;

  // Flushes the encoder and completes the file; at most once.
  virtual Status finish() = 0;

  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};

}  // namespace mirevak::recording
