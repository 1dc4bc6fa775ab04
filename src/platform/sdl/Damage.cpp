#include "platform/sdl/Damage.h"

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

// Two rectangles are drawn as one when that adds at most this many pixels to drawing both
// (their overlap twice): an area drawn costs a pass over the frame's items.
constexpr std::int64_t kJoinSlack = 64 * 64;

std::int64_t area(const SDL_Rect& r) { return static_cast<std::int64_t>(r.w) * r.h; }

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

}  // namespace

bool subtract(std::vector<SDL_Rect>& rects, const SDL_Rect& hole, std::size_t most) {
  if (hole.w <= 0 || hole.h <= 0) return true;
  std::vector<SDL_Rect> out;
  out.reserve(rects.size() + 4);
  for (const SDL_Rect& r : rects) {
    if (!SDL_HasIntersection(&r, &hole)) {
      out.push_back(r);
      continue;
    }
    // Above and below the hole across the whole rectangle, then left and right of it beside it.
    const int top = std::max(r.y, hole.y), bottom = std::min(r.y + r.h, hole.y + hole.h);
    if (top > r.y) out.push_back({r.x, r.y, r.w, top - r.y});
    if (bottom < r.y + r.h) out.push_back({r.x, bottom, r.w, r.y + r.h - bottom});
    if (hole.x > r.x) out.push_back({r.x, top, hole.x - r.x, bottom - top});
    if (hole.x + hole.w < r.x + r.w) out.push_back({hole.x + hole.w, top, r.x + r.w - hole.x - hole.w, bottom - top});
  }
  if (out.size() > most) return false;
  rects = std::move(out);
  return true;
}

void mergeDamage(std::vector<SDL_Rect>& rects, const SDL_Rect& screen, int most, float fullShare) {
  // Clipped to the screen; empty ones dropped.
  std::vector<SDL_Rect> kept;
  for (const SDL_Rect& r : rects) {
    SDL_Rect c;
    if (SDL_IntersectRect(&r, &screen, &c)) kept.push_back(c);
  }
  // Join rectangles whose union costs little more than both, until none do; a union may
  // take in others, so go round. Far apart or across each other, they stay apart.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < kept.size() && !joined; ++i)
      for (std::size_t j = i + 1; j < kept.size(); ++j) {
        if (area(unite(kept[i], kept[j])) > area(kept[i]) + area(kept[j]) + kJoinSlack) continue;
        kept[i] = unite(kept[i], kept[j]);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        break;
      }
  }
  // Too many: join the pair that costs the least extra area.
  while (static_cast<int>(kept.size()) > std::max(most, 1)) {
    std::size_t bi = 0, bj = 1;
    std::int64_t best = INT64_MAX;
    for (std::size_t i = 0; i < kept.size(); ++i)
      for (std::size_t j = i + 1; j < kept.size(); ++j) {
        const std::int64_t extra = area(unite(kept[i], kept[j])) - area(kept[i]) - area(kept[j]);
        if (extra < best) best = extra, bi = i, bj = j;
      }
    kept[bi] = unite(kept[bi], kept[bj]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  std::int64_t total = 0;
  for (const SDL_Rect& r : kept) total += area(r);
  if (!kept.empty() && static_cast<double>(total) > fullShare * static_cast<double>(area(screen))) kept = {screen};
  rects = std::move(kept);
}

}  // namespace platform
