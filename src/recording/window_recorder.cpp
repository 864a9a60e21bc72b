/*
 * Composes each captured frame to the size fixed at the start, drops it when it equals the last
 * picture sent, and otherwise passes it to the encoder. Both public finish methods share finish(),
 * differing just in the text put before a failure.
 */
#include "recording/window_recorder.h"

#include <cstring>

#include "base/cause.h"
#include "recording/frame_composer.h"
#include "recording/recording_refusals.h"

namespace mirevak::recording {

Result<std::unique_ptr<WindowRecorder>> WindowRecorder::start(const std::filesystem::path& partial_path,
                                                              platform::WindowSize window) {
  const std::uint32_t width = even_side(window.width);
  const std::uint32_t height = even_side(window.height);
  auto encoder = Mp4Encoder::create(partial_path, width, height);
  if (!encoder)
    return fail(AppError::message(
        base::with_cause(kEncoderInitFailedText, encoder.error().display(), base::kFullWidthCauseMark)));
  return std::unique_ptr<WindowRecorder>(new WindowRecorder(std::move(*encoder), width, height));
}

Status WindowRecorder::frame(const platform::WindowFrame& frame, std::int64_t time) {
  if (!encoder_) return fail(AppError::message(std::string(kEncoderUnavailableText)));
  compose_picture(frame, width_, height_, picture_);
  // The composed pictures are compared, not the raw frames. The size check keeps memcmp within
  // both buffers.
  if (sent_ > 0 && picture_.size() == last_sent_.size() &&
      std::memcmp(picture_.data(), last_sent_.data(), picture_.size()) == 0) {
    return {};
  }
  if (auto sent = encoder_->send(picture_.data(), time); !sent) {
    return fail(
        AppError::message(base::with_cause(kWriteFrameFailedText, sent.error().display(), base::kFullWidthCauseMark)));
  }
  // Swapping keeps the sent picture for the next comparison without a copy and hands its old
  // buffer to the next compose. A failed send returns earlier, leaving the last picture and time
  // as they were.
  picture_.swap(last_sent_);
  last_time_ = time;
  ++sent_;
  return {};
}

Status WindowRecorder::finish(std::int64_t time) {
  // Taking the encoder out makes a second finish succeed without doing anything and a later frame
  // fail. With the last change at 50,000,000 and the stop at 120,000,000, the repeat below adds
  // the 7 seconds in which nothing moved.
  auto encoder = std::move(encoder_);
  if (!encoder) return {};
  // The window may have shown the same picture since its last change.
  if (sent_ > 0 && time > last_time_) MV_TRY(encoder->send(last_sent_.data(), time));
  return encoder->finish();
}

Status WindowRecorder::finish_on_stop(std::int64_t time) {
  if (auto done = finish(time); !done)
    return fail(
        AppError::message(base::with_cause(kSaveFailedText, done.error().display(), base::kFullWidthCauseMark)));
  return {};
}

Status WindowRecorder::finish_on_close(std::int64_t time) {
  if (auto done = finish(time); !done) {
    return fail(
        AppError::message(base::with_cause(kSaveOnCloseFailedText, done.error().display(), base::kFullWidthCauseMark)));
  }
  return {};
}

}  // namespace mirevak::recording
