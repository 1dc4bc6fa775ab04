#pragma once
// A GPU renderer's frame kept from one frame to the next, so that only what changed is drawn:
// a target texture copied to the window at each present or, on a software GL under X11 that
// can copy part of its back buffer to the window, the back buffer itself (never swapped), of
// which only the changed rectangles are copied out. Mesa reads the window's size again only at
// a swap, so after a change of size one swap lets its back buffer follow before the frame is
// drawn whole.
#include <SDL.h>

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "platform/sdl/TextureCache.h"

namespace platform {

class GpuPath {
 public:
  /// Takes `renderer` (a window's, not owned; `name` from its info) and looks for the partial
  /// present.
  void open(SDL_Renderer* renderer, const char* name);
  /// Keeps the frame being drawn, of `size` pixels in `format`; false when it cannot (then
  /// every frame is drawn whole). `lost` is set when what was kept is gone (a new target).
  bool keep(engine::Vec2 size, Uint32 format, bool& lost);
  /// Shows the frame drawn at `size`: of a kept back buffer only `changed` (rectangles, y
  /// down). False when the window took another size meanwhile: the frame went out whole and
  /// the next one must be drawn whole.
  bool present(const std::vector<SDL_Rect>& changed, engine::Vec2 size);
  /// A window's frame without one is undefined once presented.
  bool keepsFrame() const { return target_ || copySubBuffer_; }
  bool presentsChangesOnly() const { return copySubBuffer_ != nullptr; }
  /// Forgets the kept target (the renderer was reset).
  void drop();

 private:
  void findPartialPresent();

  SDL_Renderer* renderer_ = nullptr;
  SdlTexturePtr target_;
  bool targetFailed_ = false;
  // GLX's current display and drawable, and glXCopySubBufferMESA; nullptr when not used.
  void* (*glxDisplay_)() = nullptr;
  unsigned long (*glxDrawable_)() = nullptr;
  void (*copySubBuffer_)(void*, unsigned long, int, int, int, int) = nullptr;
  // The kept back buffer's size; none until the first frame after a swap is drawn (Mesa takes
  // the window's size then).
  std::optional<engine::Vec2> bufferSize_;
};

}  // namespace platform
