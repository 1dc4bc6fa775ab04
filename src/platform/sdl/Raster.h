#pragma once
// Our own pixel pipeline for the software renderer's surfaces, in place of SDL's blitters:
//   - every pixel of a picture takes the same value however the draw is clipped, scaled and
//     turned ones included, so a frame drawn piece by piece over the kept one is the frame
//     drawn whole (SDL's scaled blits sample from the clipped rectangle's corner);
//   - blending works on four pixels at a time in 16-bit lanes (SSE2, NEON or WebAssembly's
//     SIMD from one source), where SDL blends one pixel at a time; runs of wholly opaque or
//     wholly transparent pixels are copied or skipped;
//   - a turned picture is sampled straight from its texels (SDL turns it into a new surface
//     every frame, then blits that).
// Pixels are 32 bits with alpha in the fourth byte (RGBA or BGRA in memory), premultiplied by
// it: filtering then mixes what covers a pixel, and a transparent texel lends no colour to its
// neighbour. Colours and tints are given in the same byte order, premultiplied too. Coverage
// follows a GPU's: a pixel is drawn when its centre lies inside, and samples it at its centre.
#include <SDL.h>

#include <cstdint>

namespace platform::raster {

struct Target {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;  ///< bytes from one row to the next
  int width = 0, height = 0;
};

struct Source {
  const std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

/// Multipliers of a picture's four bytes (memory order, alpha last; premultiplied: none past
/// the alpha); 255 keeps a byte as it is.
struct Tint {
  std::uint8_t c[4] = {255, 255, 255, 255};
  bool white() const { return (c[0] & c[1] & c[2] & c[3]) == 255; }
};

enum class Filter { Nearest, Linear };

/// Where a picture lands: texel coordinate (u, v), in texels from the source's top-left
/// corner, lands on screen point (ox + u * dux + v * dvx, oy + u * duy + v * dvy), in pixels
/// from the target's top-left corner. Upright when duy and dvx are 0.
struct Mapping {
  float ox = 0, oy = 0;
  float dux = 1, duy = 0;
  float dvx = 0, dvy = 1;
  bool upright() const { return duy == 0 && dvx == 0; }
};

/// The texels drawn, [u0, u1) x [v0, v1), in texels.
struct TexelRect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

/// Sets or blends `colour` over the pixels of `clip` (clipped to the target).
void fill(const Target& target, const SDL_Rect& clip, const std::uint8_t colour[4], bool blend);

/// Draws the texels of `part` of `source` where `map` puts them, within `clip`, tinted, blended
/// over what is there or copied. Upright pictures are sampled nearest or linearly (between the
/// nearest four texels, clamped at the edges of `part`); turned ones nearest. `part` is cut to
/// the source; a source over 32767 texels a side draws nothing. A mapping
/// without area draws nothing.
void draw(const Target& target, const Source& source, const Mapping& map, const TexelRect& part, const SDL_Rect& clip,
          Tint tint, bool blend, Filter filter);

/// Copies the pixels of `rect` (clipped to both) from `source` to the same place in `target`.
void copy(const Target& target, const Source& source, const SDL_Rect& rect);

/// One pixel `src` blended over `dst` as draw() blends it (tests compare the fast paths with it).
void blendPixel(std::uint8_t dst[4], const std::uint8_t src[4], Tint tint);

}  // namespace platform::raster
