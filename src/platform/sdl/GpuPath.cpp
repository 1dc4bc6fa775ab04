#include "platform/sdl/GpuPath.h"

#include <cstring>
#include <string>

#include "engine/Log.h"

namespace platform {

void GpuPath::open(SDL_Renderer* renderer, const char* name) {
  renderer_ = renderer;
  if (SDL_RenderGetWindow(renderer) && std::strcmp(name, "opengl") == 0) findPartialPresent();
}

void GpuPath::findPartialPresent() {
  // GLX's, which SDL's X11 driver uses for desktop GL unless told to use EGL (where GLX's
  // names lead nowhere).
  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "x11") != 0 || SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE)) return;
  // Only where each copied pixel costs the CPU: a GPU copies a kept frame for nothing, and
  // presents in step with the display.
  constexpr unsigned kGlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name ||
      !(std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software Rasterizer")))
    return;
  using QueryExtensions = const char* (*)(void*, int);
  auto display = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
  auto drawable = reinterpret_cast<unsigned long (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  const auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto copy = reinterpret_cast<void (*)(void*, unsigned long, int, int, int, int)>(
      SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  void* dpy = display ? display() : nullptr;  // none: the context is not GLX's (EGL's, say)
  const char* extensions = dpy && query && drawable && copy && drawable() ? query(dpy, 0) : nullptr;
  if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return;
  glxDisplay_ = display;
  glxDrawable_ = drawable;
  copySubBuffer_ = copy;
}

bool GpuPath::keep(engine::Vec2 size, Uint32 format, bool& lost) {
  if (copySubBuffer_) {  // the back buffer, swapped only when the window's size changed
    if (bufferSize_ && !(*bufferSize_ == size)) {
      // What it holds goes out once more, at its old size (the window shows that already),
      // and Mesa reads the window's size for the buffer this frame draws into.
      SDL_RenderPresent(renderer_);
      bufferSize_.reset();
    }
    if (!bufferSize_) lost = true;
    return true;
  }
  if (targetFailed_) return false;
  int w = 0, h = 0;
  if (target_) SDL_QueryTexture(target_.get(), nullptr, nullptr, &w, &h);
  if (!target_ || w != static_cast<int>(size.x) || h != static_cast<int>(size.y)) {
    SDL_SetRenderTarget(renderer_, nullptr);
    target_.reset(SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, static_cast<int>(size.x),
                                    static_cast<int>(size.y)));
    lost = true;
    if (!target_ || SDL_SetRenderTarget(renderer_, target_.get()) != 0) {
      engine::log::write("Render",
                         std::string("no target texture: every frame is drawn whole [") + SDL_GetError() + "]");
      target_.reset();
      targetFailed_ = true;
      return false;
    }
    SDL_SetTextureBlendMode(target_.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target_.get(), SDL_ScaleModeNearest);
  }
  return true;
}

bool GpuPath::present(const std::vector<SDL_Rect>& changed, engine::Vec2 size) {
  if (copySubBuffer_) {
    SDL_RenderFlush(renderer_);
    // A buffer made anew by this frame took the window's size as the X server had it: a
    // change that came before is among the events read now. Copying a size the buffer does
    // not have is an X error, which ends the program.
    if (!bufferSize_) {
      SDL_PumpEvents();
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(SDL_RenderGetWindow(renderer_), &w, &h);
      if (w != static_cast<int>(size.x) || h != static_cast<int>(size.y)) {
        SDL_RenderPresent(renderer_);
        return false;
      }
      bufferSize_ = size;
    }
    void* dpy = glxDisplay_();
    const unsigned long drawable = glxDrawable_();
    const int height = static_cast<int>(size.y);
    // GLX counts rows from the bottom; the copy flushes what was drawn.
    for (const SDL_Rect& r : changed) copySubBuffer_(dpy, drawable, r.x, height - r.y - r.h, r.w, r.h);
  } else if (target_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, target_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, target_.get());
  } else {
    SDL_RenderPresent(renderer_);
  }
  return true;
}

void GpuPath::drop() {
  if (renderer_) SDL_SetRenderTarget(renderer_, nullptr);
  target_.reset();
}

}  // namespace platform
