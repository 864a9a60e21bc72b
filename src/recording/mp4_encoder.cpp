/*
 * Reaches the encoder through a module embedded in the program between two symbols. load()
 * resolves the module's entry point and create() calls through it, so a failed load comes back
 * from create() before any file is touched.
 */
#include "recording/mp4_encoder.h"

#include "platform/embedded_module.h"

extern "C" const char mv_module_ffmpeg_mp4_begin[];
extern "C" const char mv_module_ffmpeg_mp4_end[];

namespace mirevak::recording {

Result<CreateMp4Encoder> Mp4Encoder::load() {
  const platform::EmbeddedModule module{"ffmpeg_mp4", {mv_module_ffmpeg_mp4_begin, mv_module_ffmpeg_mp4_end}};
  return platform::embedded_module_entry<CreateMp4Encoder>(module, kMp4EncoderEntry);
}

Result<std::unique_ptr<Mp4Encoder>> Mp4Encoder::create(const std::filesystem::path& path, std::uint32_t width,
                                                       std::uint32_t height) {
  const CreateMp4Encoder create = MV_TRY(load());
  return create(path, width, height);
}

}  // namespace mirevak::recording
