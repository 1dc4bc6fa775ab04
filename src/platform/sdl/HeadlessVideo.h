#pragma once
// Offscreen drawing for tests, demos and headless runs: the software render device and the
// text renderer on it, bundled for one screen size.
#include <memory>
#include <string>

#include "engine/Runtime.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlText.h"

namespace platform {

class HeadlessVideo {
 public:
  /// `fontDir` holds DejaVuSans.ttf (usually "<assets>/fonts"). Nullptr and `error` on failure.
  static std::unique_ptr<HeadlessVideo> create(int width, int height, const std::string& fontDir, std::string* error);

  SdlRenderDevice& device() { return *device_; }
  SdlTextRenderer& text() { return *text_; }
  /// Fills the drawing members of `services` (textures, text, render); the rest stays.
  void attach(engine::RuntimeServices& services);

 private:
  HeadlessVideo() = default;
  // Declared first so that it is destroyed last: the text renderer's textures live on it.
  std::unique_ptr<SdlRenderDevice> device_;
  std::unique_ptr<SdlTextRenderer> text_;
};

}  // namespace platform
