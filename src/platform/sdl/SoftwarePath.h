#pragma once
// SDL's software renderer: our raster draws what it can of a frame straight into the target's
// pixels (the headless surface or the window's), and SDL's own triangle filler is given only
// triangles that it draws safely.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/FrameItems.h"
#include "platform/sdl/Raster.h"

namespace platform {

class SoftwarePath {
 public:
  /// Finds the pixels to draw into this frame: `headless`, or else the window of `renderer`.
  /// False, and SDL draws everything, when they are not in the byte order of `format`.
  bool begin(SDL_Renderer* renderer, SDL_Surface* headless, Uint32 format);
  /// Our raster draws this frame (begin() found its pixels).
  bool rasterises() const { return target_.pixels != nullptr; }
  /// Sets `colour` (in the pixels' byte order) over `rect`.
  void fill(const SDL_Rect& rect, const std::uint8_t colour[4]) { raster::fill(target_, rect, colour, false); }
  /// Draws an item of raster shape within `area`.
  void draw(const FrameItems::Item& item, const SDL_Rect& area);

  // A picture of the screen kept beside it: what the lowest items (those that stay as they
  // are) make, drawn once, then copied where they show instead of being composited again.
  /// From now on fill() and draw() go into the kept picture (made at the screen's size), or
  /// back to the screen.
  void drawIntoKept(bool kept);
  /// Copies `rect` of the kept picture onto the screen.
  void copyKept(const SDL_Rect& rect) { raster::copy(screen_, kept_, rect); }

  /// Appends to `out` the triangles `indices[0, count)` of `vertices` as SDL's software
  /// renderer may take them, on a target of `size`: those reaching past its edge are clipped
  /// (new corners appended to `vertices`), but for rectangles that SDL blits.
  static void clipForSdl(const std::uint32_t* indices, std::uint32_t count, std::vector<SDL_Vertex>& vertices,
                         engine::Vec2 size, std::vector<std::uint32_t>& out);

 private:
  raster::Target target_, screen_;
  std::vector<std::uint8_t> keptPixels_;
  raster::Source kept_;
};

}  // namespace platform
