/*
 * Gets the picture codec by handing the bytes between two linked-in symbols to the platform's
 * module loader, which looks up the kImageCodecEntry entry.
 */
#include "agent/image_codec.h"

#include "platform/embedded_module.h"

extern "C" const char mv_module_vips_images_begin[];
extern "C" const char mv_module_vips_images_end[];

namespace mirevak::agent {

Result<const ImageCodec*> image_codec() {
  const platform::EmbeddedModule module{"vips_images", {mv_module_vips_images_begin, mv_module_vips_images_end}};
  return platform::embedded_module_entry<const ImageCodec*>(module, kImageCodecEntry);
}

}  // namespace mirevak::agent
