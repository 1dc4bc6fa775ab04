/*
 * Builds the software device, then the text renderer on it, and yields nullptr if either fails.
 */
#include "platform/sdl/HeadlessVideo.h"

namespace platform {

std::unique_ptr<HeadlessVideo> HeadlessVideo::create(int width, int height, const std::string& fontDir,
                                                     std::string* error) {
  std::unique_ptr<HeadlessVideo> video(new HeadlessVideo);
  video->device_ = SdlRenderDevice::createHeadless(width, height, error);
  if (!video->device_) return nullptr;
  video->text_ = SdlTextRenderer::create(fontDir, *video->device_, error);
  if (!video->text_) return nullptr;
  return video;
}

void HeadlessVideo::attach(engine::RuntimeServices& services) {
  // The pointers are borrowed: this object must outlive their use through `services`.
  services.textures = device_.get();
  services.text = text_.get();
  services.render = device_.get();
}

}  // namespace platform
