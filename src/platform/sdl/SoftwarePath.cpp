#include "platform/sdl/SoftwarePath.h"

#include <cmath>
#include <cstring>

#include "platform/sdl/TexelMapping.h"

namespace platform {
namespace {

bool isAxisAlignedRightTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  const int sameX = (a.position.x == b.position.x) + (b.position.x == c.position.x) + (a.position.x == c.position.x);
  const int sameY = (a.position.y == b.position.y) + (b.position.y == c.position.y) + (a.position.y == c.position.y);
  return sameX == 1 && sameY == 1;
}

bool insideTarget(const SDL_Vertex& v, float w, float h) {
  return v.position.x >= 0 && v.position.x <= w && v.position.y >= 0 && v.position.y <= h;
}

SDL_Vertex mix(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
  auto channel = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
  return {{a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t},
          {channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
           channel(a.color.a, b.color.a)},
          {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t, a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t}};
}

/// Clips a triangle to the target rect [0, w] x [0, h]; the result is a convex polygon.
std::vector<SDL_Vertex> clipTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, float w, float h) {
  return clipConvex<SDL_Vertex>(
      {a, b, c},
      [w, h](const SDL_Vertex& v, int e) {
        return e == 0 ? v.position.x : e == 1 ? w - v.position.x : e == 2 ? v.position.y : h - v.position.y;
      },
      mix);
}

}  // namespace

bool SoftwarePath::begin(SDL_Renderer* renderer, SDL_Surface* headless, Uint32 format) {
  SDL_Surface* target = headless;
  if (!target)
    if (SDL_Window* window = SDL_RenderGetWindow(renderer)) target = SDL_GetWindowSurface(window);
  // Four bytes a pixel, red, green and blue where the textures have them (alpha or nothing
  // in the fourth byte).
  SDL_PixelFormat* texture = SDL_AllocFormat(format);
  const bool same = target && texture && target->format->BytesPerPixel == 4 &&
                    target->format->Rmask == texture->Rmask && target->format->Gmask == texture->Gmask &&
                    target->format->Bmask == texture->Bmask && texture->Amask == 0xFF000000u && !SDL_MUSTLOCK(target);
  if (texture) SDL_FreeFormat(texture);
  screen_ = target_ =
      same ? raster::Target{static_cast<std::uint8_t*>(target->pixels), target->pitch, target->w, target->h}
           : raster::Target{};
  return same;
}

void SoftwarePath::drawIntoKept(bool kept) {
  if (!kept) {
    target_ = screen_;
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(screen_.width) * screen_.height * 4;
  if (keptPixels_.size() != bytes) keptPixels_.assign(bytes, 0);
  kept_ = {keptPixels_.data(), screen_.width * 4, screen_.width, screen_.height};
  target_ = {keptPixels_.data(), screen_.width * 4, screen_.width, screen_.height};
}

void SoftwarePath::draw(const FrameItems::Item& item, const SDL_Rect& area) {
  if (item.shape == FrameItems::Shape::ColourRect) {
    SDL_Rect in;
    if (SDL_IntersectRect(&item.pixels, &area, &in)) raster::fill(target_, in, item.colour, item.blend);
    return;
  }
  const SurfacePtr& surface = item.entry->surface;
  if (!surface) return;
  const raster::Source source{static_cast<const std::uint8_t*>(surface->pixels), surface->pitch, surface->w,
                              surface->h};
  raster::Tint tint;
  std::memcpy(tint.c, item.colour, 4);
  raster::draw(target_, source, item.map, item.part, area, tint, item.blend,
               item.entry->nearest ? raster::Filter::Nearest : raster::Filter::Linear);
}

void SoftwarePath::clipForSdl(const std::uint32_t* indices, std::uint32_t count, std::vector<SDL_Vertex>& vertices,
                              engine::Vec2 size, std::vector<std::uint32_t>& out) {
  // Axis-aligned rectangles (two triangles sharing their top-left to bottom-right diagonal)
  // are blitted by SDL and clip safely; every other triangle reaching past the target's edge
  // is clipped here, because SDL 2.26's software triangle filler can crash on large
  // textured triangles that cross the edge.
  for (std::uint32_t i = 0; i + 2 < count; i += 3) {
    const std::uint32_t* t = &indices[i];
    if (t[0] >= vertices.size() || t[1] >= vertices.size() || t[2] >= vertices.size()) continue;
    const SDL_Vertex a = vertices[t[0]], b = vertices[t[1]], c = vertices[t[2]];
    const bool inside =
        insideTarget(a, size.x, size.y) && insideTarget(b, size.x, size.y) && insideTarget(c, size.x, size.y);
    bool rectangle = false;
    if (!inside && isAxisAlignedRightTriangle(a, b, c) && i + 5 < count) {  // the first half of a rectangle?
      const std::uint32_t* u = &indices[i + 3];
      // As the draw list emits them: a fan from one corner, the shared edge a diagonal that
      // SDL takes for top-left to bottom-right, one colour (else SDL fills triangles).
      const bool sharesDiagonal = u[0] == t[0] && u[1] == t[2] && u[2] < vertices.size();
      const bool downDiagonal = (a.position.x - c.position.x) * (a.position.y - c.position.y) > 0;
      auto sameColor = [&a](const SDL_Vertex& v) { return std::memcmp(&a.color, &v.color, sizeof(SDL_Color)) == 0; };
      if (sharesDiagonal && downDiagonal && sameColor(b) && sameColor(c) && sameColor(vertices[u[2]]) &&
          isAxisAlignedRightTriangle(a, c, vertices[u[2]])) {
        out.insert(out.end(), {t[0], t[1], t[2], u[0], u[1], u[2]});
        i += 3;
        rectangle = true;
      }
    }
    if (rectangle) continue;
    if (inside) {
      out.insert(out.end(), {t[0], t[1], t[2]});
      continue;
    }
    const std::vector<SDL_Vertex> poly = clipTriangle(a, b, c, size.x, size.y);
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), poly.begin(), poly.end());
    for (std::uint32_t k = 1; k + 1 < poly.size(); ++k) out.insert(out.end(), {base, base + k, base + k + 1});
  }
}

}  // namespace platform
