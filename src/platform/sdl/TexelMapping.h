#pragma once
// How a triangle of the draw list maps its texture onto the screen, and the convex clipper the
// render device's rooms share.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/Render.h"

namespace platform {

/// P = origin + u * du + v * dv, with u and v the normalised texture coordinates: |du| and |dv|
/// are the texture's drawn width and height.
struct TexelMapping {
  engine::Vec2 origin, du, dv;
};

/// None when the triangle has no area in the texture.
inline std::optional<TexelMapping> mappingOf(const engine::Vertex& a, const engine::Vertex& b,
                                             const engine::Vertex& c) {
  const engine::Vec2 e1 = b.position - a.position, e2 = c.position - a.position;
  const engine::Vec2 f1 = b.uv - a.uv, f2 = c.uv - a.uv;
  const float det = f1.x * f2.y - f2.x * f1.y;
  if (std::fabs(det) < 1e-9f) return std::nullopt;
  TexelMapping m;
  m.du = (e1 * f2.y - e2 * f1.y) * (1.0f / det);
  m.dv = (e2 * f1.x - e1 * f2.x) * (1.0f / det);
  m.origin = a.position - m.du * a.uv.x - m.dv * a.uv.y;
  return m;
}

inline float length(engine::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

/// The texture's axes lie along the screen's: not turned, not in perspective.
inline bool isUpright(const TexelMapping& m) { return near(m.du.y, 0, 1e-3f) && near(m.dv.x, 0, 1e-3f); }

/// Texels land on pixels about one to one: upright, and scaled by a few percent at most (an
/// animal breathing). Sampled without filtering, such a picture stays as sharp as it was made.
constexpr float kNearlyOneToOne = 0.03f;
inline bool isNearlyOneToOne(const TexelMapping& m, int width, int height) {
  return isUpright(m) && near(std::fabs(m.du.x) / static_cast<float>(width), 1, kNearlyOneToOne) &&
         near(std::fabs(m.dv.y) / static_cast<float>(height), 1, kNearlyOneToOne);
}

/// A colour channel as a byte, as SDL and our raster take it.
inline std::uint8_t toByte(float channel) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

/// `c` as four bytes in the memory order of pixels of `format` (ARGB8888, or else ABGR8888).
inline void toBytes(engine::Color c, Uint32 format, std::uint8_t out[4]) {
  const Uint32 r = toByte(c.r), g = toByte(c.g), b = toByte(c.b), a = toByte(c.a);
  // ARGB8888 is B, G, R, A in memory on a little-endian machine; ABGR8888 is R, G, B, A.
  const Uint32 pixel =
      format == SDL_PIXELFORMAT_ARGB8888 ? a << 24 | r << 16 | g << 8 | b : a << 24 | b << 16 | g << 8 | r;
  std::memcpy(out, &pixel, 4);
}

/// Cuts a convex polygon by four edges: `distance(v, e)` >= 0 where v is inside edge e (0-3),
/// `mix(p, q, t)` the point a fraction t from p to q. Fewer than three corners left: none.
template <class V, class Distance, class Mix>
std::vector<V> clipConvex(std::vector<V> poly, Distance distance, Mix mix) {
  std::vector<V> next;
  for (int e = 0; e < 4; ++e) {
    next.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const V& p = poly[i];
      const V& q = poly[(i + 1) % poly.size()];
      const float dp = distance(p, e), dq = distance(q, e);
      if (dp >= 0) next.push_back(p);
      if ((dp >= 0) != (dq >= 0)) next.push_back(mix(p, q, dp / (dp - dq)));
    }
    poly.swap(next);
    if (poly.size() < 3) return {};
  }
  return poly;
}

}  // namespace platform
