#pragma once
// Turns the captured frames of one recording into pictures of its fixed size
// and feeds them to the encoder. A frame that shows exactly what the last one
// showed is not sent again: the video's times follow the changes, and the
// last picture is repeated at the end so that the video lasts as long as the
// recording did.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/window_capture.h"
#include "recording/mp4_encoder.h"

namespace mirevak::recording {

class WindowRecorder {
 public:
  // Sizes the recording from the window's size (even sides) and creates the
  // encoder writing `partial_path`.
  static Result<std::unique_ptr<WindowRecorder>> start(const std::filesystem::path& partial_path,
                                                       platform::WindowSize window);

  // One frame taken at `time` (100-ns units).
  Status frame(const platform::WindowFrame& frame, std::int64_t time);
  // Completes the file at `time`, on a stop request or when the window closed.
  Status finish_on_stop(std::int64_t time);
  Status finish_on_close(std::int64_t time);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint64_t pictures_sent() const { return sent_; }

 private:
  WindowRecorder(std::unique_ptr<Mp4Encoder> encoder, std::uint32_t width, std::uint32_t height)
      : encoder_(std::move(encoder)), width_(width), height_(height) {}
  Status finish(std::int64_t time);

  std::unique_ptr<Mp4Encoder> encoder_;  // none once finished
  std::vector<std::uint8_t> picture_;
  std::vector<std::uint8_t> last_sent_;
  std::int64_t last_time_ = 0;
  std::uint64_t sent_ = 0;
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace mirevak::recording
