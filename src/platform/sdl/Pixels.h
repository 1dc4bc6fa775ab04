#pragma once
// Pixel work done once per texture, off the main thread: opacity and scaling to the size a
// picture is drawn at. Surfaces are 32 bits a pixel with an alpha channel.
#include <SDL.h>

#include <memory>

namespace platform {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// True when every pixel's alpha is full.
bool isOpaque(const SDL_Surface& surface);

/// `source` scaled down to `width` x `height` (each at most the source's) by area averaging:
/// every target pixel is the mean of the source pixels it covers, weighted by their alpha so
/// that transparent pixels lend no colour to the edges. Same pixel format; nullptr when SDL
/// cannot make the surface or the size is not a reduction.
SurfacePtr scaleDown(const SDL_Surface& source, int width, int height);

}  // namespace platform
