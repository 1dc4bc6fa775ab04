#pragma once
// The parts of the screen a frame must draw again: what changed since the last frame, as a
// few rectangles. Drawing only those (clipped to them) over the last frame gives the same
// pixels as drawing everything, for a fraction of the work when little moves.
#include <SDL.h>

#include <vector>

namespace platform {

/// Merges `rects` (pixels, clipped to `screen`) into at most `most` rectangles: those whose
/// union draws hardly more than both are joined (overlapping ones may stay apart: each is
/// drawn whole), then the pair whose union adds the least area, until few enough.
/// Past `fullShare` of the screen it becomes the whole screen: many small redraws cost more
/// than one. An area costs a pass over the frame's items, far less than the pixels that joining
/// scattered changes draws (confetti falling: 16 areas draw 30 % fewer pixels than 6).
void mergeDamage(std::vector<SDL_Rect>& rects, const SDL_Rect& screen, int most = 16, float fullShare = 0.8f);

/// `outer` holds all of `inner`.
inline bool holds(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

/// Takes `hole` out of the region `rects` (disjoint rectangles), splitting those it cuts into
/// at most four each. False, leaving the region as it was, when that would leave it more than
/// `most` rectangles.
bool subtract(std::vector<SDL_Rect>& rects, const SDL_Rect& hole, std::size_t most = 32);

}  // namespace platform
