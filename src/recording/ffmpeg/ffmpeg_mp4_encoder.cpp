// The MPEG-4 encoder on FFmpeg's libraries; built as a module that the
// program loads when the first recording starts (recording/mp4_encoder.h).
#include "recording/mp4_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace mirevak::recording {

namespace {

constexpr int kIoBufferSize = 1 << 16;
// Capture times are in 100-ns units.
constexpr AVRational kCaptureTimeBase{1, 10'000'000};
// One tick is 1/90000 s, fine enough to keep irregular capture times: a gap of 333,333 capture
// units (about 33.3 ms) becomes 3000 ticks.
constexpr AVRational kCodecTimeBase{1, 90'000};
constexpr int kFrameRate = Mp4Encoder::kNominalFrameRate;

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

AppError ffmpeg_error(const std::string& what, int code) {
  return AppError::message("FFmpeg error: " + what + ": " + av_text(code));
}

}  // namespace

// Owns everything one recording needs: the open file, the muxer, the encoder, the scaler and the
// one frame and packet reused for each picture. It must stay at one heap address, because the I/O
// context keeps a raw pointer to it for its callbacks.
struct Mp4EncoderState {
  std::uint32_t width = 0, height = 0;
  int fd = -1;
  int write_errno = 0;  // the first failed write of the file
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool header_written = false;
  bool finished = false;
  std::optional<std::int64_t> first_time;
  // Time stamp of the latest picture sent; -1 lets the first picture have 0.
  std::int64_t last_pts = -1;

  // Also cleans up a half-built state, since creation can fail at several points and unset members
  // are null or -1. It writes no trailer, so a recording dropped before finish() has no complete
  // MP4 index.
  ~Mp4EncoderState() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scaler);
    avcodec_free_context(&codec);
    if (format) avformat_free_context(format);
    if (io) {
      // The buffer is freed through the context because the library may have replaced the one
      // first handed over, and avio_context_free does not release it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fd >= 0) ::close(fd);
  }

  // Muxer callback that writes the whole block or fails. A short write continues with the rest, so
  // 65536 bytes of which 40000 went out leave 25536 for the next round.
  static int write_packet(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<Mp4EncoderState*>(opaque);
    int left = size;
    while (left > 0) {
      ssize_t n = ::write(self->fd, data, static_cast<std::size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The first error is kept, as later failures may only be consequences of it. A write of 0
        // bytes sets no errno and is reported as a full disk.
        if (!self->write_errno) self->write_errno = n < 0 ? errno : ENOSPC;
        return AVERROR(self->write_errno);
      }
      data += n;
      left -= static_cast<int>(n);
    }
    return size;
  }

  // The MP4 muxer needs to go back and fill in sizes it could not know earlier, so the output must
  // be seekable. An AVSEEK_SIZE request asks for the file size and must leave the position alone.
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Mp4EncoderState*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat info;
      return ::fstat(self->fd, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of FFmpeg that lseek would not accept, so it is masked out.
    off_t at = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  // Prefers the system's reason for a failed write, such as a full disk, over the library's code
  // for the call that happened to notice it.
  AppError io_error(const std::string& what, int code) const {
    if (write_errno) return AppError::message("I/O error: " + std::string(std::strerror(write_errno)));
    return ffmpeg_error(what, code);
  }

  // Writes every packet the encoder has ready.
  Status drain() {
    while (true) {
      int got = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another picture first, and EOF that it has been flushed
      // empty; both are normal ends of the loop.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return fail(ffmpeg_error("avcodec_receive_packet", got));
      // The last picture shows for one nominal frame (the others until the next).
      if (packet->duration == 0) packet->duration = av_rescale_q(1, AVRational{1, kFrameRate}, codec->time_base);
      // avformat_write_header may have picked another time base for the stream than the encoder's,
      // so times are converted here for each packet.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      int written = av_interleaved_write_frame(format, packet);  // takes the packet's data
      if (written < 0) return fail(io_error("av_interleaved_write_frame", written));
    }
  }
};

class FfmpegMp4Encoder final : public Mp4Encoder {
 public:
  explicit FfmpegMp4Encoder(std::unique_ptr<Mp4EncoderState> state) : state_(std::move(state)) {}
  Status send(const std::uint8_t* bgra, std::int64_t time) override;
  Status finish() override;
  std::uint32_t width() const override { return state_->width; }
  std::uint32_t height() const override { return state_->height; }

 private:
  std::unique_ptr<Mp4EncoderState> state_;
};

// Builds the state step by step and hands it over only once the header is written; an error on the
// way releases what exists so far. Both sides should be even, since YUV 4:2:0 halves the colour
// planes (see even_side).
Result<std::unique_ptr<Mp4Encoder>> create_ffmpeg_mp4_encoder(const std::filesystem::path& path, std::uint32_t width,
                                                              std::uint32_t height) {
  // The libraries' own chatter (x264's statistics) stays off the standard error.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  auto s = std::make_unique<Mp4EncoderState>();
  s->width = width;
  s->height = height;
  // Looked up before the file is opened, so a missing encoder does not empty an existing
  // recording.
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!h264) return fail(AppError::message("FFmpeg error: no H.264 encoder in this FFmpeg"));

  // An existing file is truncated, while a symbolic link as the last part of the path makes the
  // open fail.
  s->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (s->fd < 0) return fail(AppError::message("I/O error: " + std::string(std::strerror(errno))));

  int code = avformat_alloc_output_context2(&s->format, nullptr, "mp4", nullptr);
  if (code < 0) return fail(ffmpeg_error("avformat_alloc_output_context2", code));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  s->io = avio_alloc_context(buffer, kIoBufferSize, 1, s.get(), nullptr, &Mp4EncoderState::write_packet,
                             &Mp4EncoderState::seek);
  if (!s->io) {
    // Without a context the destructor has no way to reach this buffer.
    av_free(buffer);
    return fail(ffmpeg_error("avio_alloc_context", AVERROR(ENOMEM)));
  }
  s->format->pb = s->io;
  // Tells the library that the I/O context belongs to the caller, who must free it.
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;

  s->stream = avformat_new_stream(s->format, nullptr);
  s->codec = avcodec_alloc_context3(h264);
  if (!s->stream || !s->codec) return fail(ffmpeg_error("allocation", AVERROR(ENOMEM)));
  s->codec->width = static_cast<int>(width);
  s->codec->height = static_cast<int>(height);
  s->codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s->codec->time_base = kCodecTimeBase;
  s->codec->framerate = AVRational{Mp4Encoder::kNominalFrameRate, 1};
  s->codec->sample_aspect_ratio = AVRational{1, 1};
  s->codec->bit_rate = Mp4Encoder::kBitRate;
  // No reordered frames: a screen's irregular frame times stay as they are.
  s->codec->max_b_frames = 0;
  // MP4 stores the H.264 parameter sets once in its header instead of in the stream. The flag must
  // be set before avcodec_open2, which then produces them for avcodec_parameters_from_context to
  // copy.
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER) s->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // "superfast" keeps a 720p recording of a window that changes in every
  // frame under one core (about 0.8); "veryfast" took 1.2-1.3.
  av_opt_set(s->codec->priv_data, "preset", "superfast", 0);
  code = avcodec_open2(s->codec, h264, nullptr);
  if (code < 0) return fail(ffmpeg_error("avcodec_open2", code));
  code = avcodec_parameters_from_context(s->stream->codecpar, s->codec);
  if (code < 0) return fail(ffmpeg_error("avcodec_parameters_from_context", code));
  s->stream->time_base = s->codec->time_base;
  s->stream->sample_aspect_ratio = s->codec->sample_aspect_ratio;

  s->scaler =
      sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA, static_cast<int>(width),
                     static_cast<int>(height), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->scaler || !s->frame || !s->packet) return fail(ffmpeg_error("allocation", AVERROR(ENOMEM)));
  s->frame->format = AV_PIX_FMT_YUV420P;
  s->frame->width = static_cast<int>(width);
  s->frame->height = static_cast<int>(height);
  code = av_frame_get_buffer(s->frame, 0);
  if (code < 0) return fail(ffmpeg_error("av_frame_get_buffer", code));

  code = avformat_write_header(s->format, nullptr);
  if (code < 0) return fail(s->io_error("avformat_write_header", code));
  s->header_written = true;
  return std::unique_ptr<Mp4Encoder>(new FfmpegMp4Encoder(std::move(s)));
}

// Expects width * height * 4 bytes of BGRA without row padding. Converts them to YUV, gives the
// picture its time relative to the first one and writes the packets that are ready.
Status FfmpegMp4Encoder::send(const std::uint8_t* bgra, std::int64_t time) {
  Mp4EncoderState& s = *state_;
  if (s.finished) return fail(AppError::message("FFmpeg error: the encoder is finished"));
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a buffer of its own before it is overwritten.
  int code = av_frame_make_writable(s.frame);
  if (code < 0) return fail(ffmpeg_error("av_frame_make_writable", code));
  const std::uint8_t* planes[1] = {bgra};
  const int strides[1] = {static_cast<int>(s.width * 4)};
  sws_scale(s.scaler, planes, strides, 0, static_cast<int>(s.height), s.frame->data, s.frame->linesize);
  if (!s.first_time) s.first_time = time;
  std::int64_t pts = av_rescale_q(time - *s.first_time, kCaptureTimeBase, s.codec->time_base);
  // The encoder needs strictly rising time stamps. Two pictures 50 units (5 µs) apart both round
  // to tick 0, so the second gets 1; a time that runs backwards is moved forward in the same way.
  if (pts <= s.last_pts) pts = s.last_pts + 1;
  s.last_pts = pts;
  s.frame->pts = pts;
  code = avcodec_send_frame(s.codec, s.frame);
  if (code < 0) return fail(ffmpeg_error("avcodec_send_frame", code));
  return s.drain();
}

// The order matters: flush the encoder, write the remaining packets, then the trailer that indexes
// them, and only then push everything to disk.
Status FfmpegMp4Encoder::finish() {
  Mp4EncoderState& s = *state_;
  if (s.finished) return {};
  s.finished = true;
  // A null frame starts the flush; after it the encoder takes no more pictures.
  int code = avcodec_send_frame(s.codec, nullptr);
  if (code < 0) return fail(ffmpeg_error("avcodec_send_frame", code));
  MV_TRY(s.drain());
  code = av_write_trailer(s.format);
  if (code < 0) return fail(s.io_error("av_write_trailer", code));
  // avio_flush returns nothing, so a failed write shows only in write_errno.
  avio_flush(s.io);
  if (s.write_errno) return fail(s.io_error("avio_flush", AVERROR(s.write_errno)));
  if (::fsync(s.fd) != 0) return fail(AppError::message("I/O error: " + std::string(std::strerror(errno))));
  // The descriptor leaves the state before closing, so that the destructor cannot close the same
  // number again, even when close reports an error.
  const int fd = std::exchange(s.fd, -1);
  if (::close(fd) != 0) return fail(AppError::message("I/O error: " + std::string(std::strerror(errno))));
  return {};
}

}  // namespace mirevak::recording

extern "C" mirevak::recording::CreateMp4Encoder mirevak_mp4_encoder_entry() {
  return &mirevak::recording::create_ffmpeg_mp4_encoder;
}
