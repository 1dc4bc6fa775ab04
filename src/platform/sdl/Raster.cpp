#include "platform/sdl/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Sections: blending rows, upright pictures, turned pictures, colours.

namespace platform::raster {
namespace {

// Two pixels in 16-bit lanes (wide enough for a byte times a byte): one SSE2, NEON or
// WebAssembly SIMD register.
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Lanes16 = std::uint16_t __attribute__((vector_size(16)));

/// x / 255, rounded, for x up to 255 * 255.
inline unsigned div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}
inline Lanes16 div255(Lanes16 x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline Lanes16 load(const std::uint8_t* p) {
  Bytes8 b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, Lanes16);
}
inline void store(std::uint8_t* p, Lanes16 v) {
  const Bytes8 b = __builtin_convertvector(v, Bytes8);
  std::memcpy(p, &b, sizeof b);
}
/// Each pixel's alpha in all four of its lanes.
inline Lanes16 alphas(Lanes16 v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7); }
/// Premultiplied `s` over `d`, `a` being the alphas of `s`.
inline Lanes16 over(Lanes16 s, Lanes16 a, Lanes16 d) { return s + div255(d * (255 - a)); }

Lanes16 tintLanes(const Tint& tint) {
  Lanes16 t{};
  for (int i = 0; i < 8; ++i) t[i] = tint.c[i % 4];
  return t;
}

// --- blending rows -------------------------------------------------------------------------

/// `n` source pixels onto `n` target pixels: blended over them or copied, tinted or not.
void compositeRow(std::uint8_t* d, const std::uint8_t* s, int n, const Tint& tint, bool blend) {
  int i = 0;
  if (tint.white()) {
    if (!blend) {
      std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
      return;
    }
    for (; i + 4 <= n; i += 4, s += 16, d += 16) {
      const unsigned a0 = s[3], a1 = s[7], a2 = s[11], a3 = s[15];
      if ((a0 & a1 & a2 & a3) == 255) {  // wholly opaque: the picture's own pixels
        std::memcpy(d, s, 16);
        continue;
      }
      if ((a0 | a1 | a2 | a3) == 0) continue;  // wholly transparent: nothing changes
      const Lanes16 first = load(s), second = load(s + 8);
      store(d, over(first, alphas(first), load(d)));
      store(d + 8, over(second, alphas(second), load(d + 8)));
    }
  } else {
    const Lanes16 t = tintLanes(tint);
    for (; i + 4 <= n; i += 4, s += 16, d += 16) {
      if (blend && (s[3] | s[7] | s[11] | s[15]) == 0) continue;
      const Lanes16 first = div255(load(s) * t), second = div255(load(s + 8) * t);
      store(d, blend ? over(first, alphas(first), load(d)) : first);
      store(d + 8, blend ? over(second, alphas(second), load(d + 8)) : second);
    }
  }
  for (; i < n; ++i, s += 4, d += 4) {
    if (blend) {
      blendPixel(d, s, tint);
    } else {
      for (int k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(div255(s[k] * tint.c[k]));
    }
  }
}

bool clipTo(const Target& target, const SDL_Rect& clip, int& x0, int& y0, int& x1, int& y1) {
  x0 = std::max({x0, clip.x, 0});
  y0 = std::max({y0, clip.y, 0});
  x1 = std::min({x1, clip.x + clip.w, target.width});
  y1 = std::min({y1, clip.y + clip.h, target.height});
  return x0 < x1 && y0 < y1;
}

/// The first pixel whose centre is at or past `edge`.
int firstCentreFrom(float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); }

// --- upright pictures ----------------------------------------------------------------------

/// Along one axis of an upright picture: for each pixel of [first, first + count), the texel
/// it samples (nearest), or the two it lies between and the weight of the second (linear, in
/// 256ths), within the texels drawn: a part of a picture (a sliced frame's middle) takes
/// nothing from the texels beside it. Depends only on the pixel, never on where the draw is
/// clipped.
struct Axis {
  std::vector<int> texel, next;
  std::vector<int> weight;
};

Axis sampleAxis(int first, int count, float origin, float step, float lo, float hi, int size, Filter filter) {
  Axis axis;
  axis.texel.resize(static_cast<std::size_t>(count));
  if (filter == Filter::Linear) {
    axis.next.resize(static_cast<std::size_t>(count));
    axis.weight.resize(static_cast<std::size_t>(count));
  }
  const int nearestLo = std::clamp(static_cast<int>(std::floor(lo)), 0, size - 1);
  const int nearestHi = std::clamp(static_cast<int>(std::ceil(hi)) - 1, nearestLo, size - 1);
  for (int k = 0; k < count; ++k) {
    const float t = (static_cast<float>(first + k) + 0.5f - origin) / step;
    if (filter == Filter::Nearest) {
      axis.texel[static_cast<std::size_t>(k)] = std::clamp(static_cast<int>(std::floor(t)), nearestLo, nearestHi);
    } else {
      const float s = t - 0.5f;
      const float whole = std::floor(s);
      const int i = static_cast<int>(whole);
      axis.texel[static_cast<std::size_t>(k)] = std::clamp(i, nearestLo, nearestHi);
      axis.next[static_cast<std::size_t>(k)] = std::clamp(i + 1, nearestLo, nearestHi);
      axis.weight[static_cast<std::size_t>(k)] = static_cast<int>(std::lround((s - whole) * 256.0f));
    }
  }
  return axis;
}

inline void mixTexels(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, int w) {
  for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((a[c] * (256 - w) + b[c] * w + 128) >> 8);
}
/// The pixels at texels `a` and `b` of one row, side by side in one register.
inline Lanes16 loadPair(const std::uint8_t* line, int a, int b) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, line + static_cast<std::size_t>(a) * 4, 4);
  std::memcpy(bytes + 4, line + static_cast<std::size_t>(b) * 4, 4);
  return load(bytes);
}
/// mixTexels for two pixels at once: the weights (in 256ths, at most 256) sum to 256, so no
/// lane passes 255 * 256 + 128.
inline Lanes16 mixLanes(Lanes16 a, Lanes16 b, Lanes16 w) { return (a * (256 - w) + b * w + 128) >> 8; }

void drawUpright(const Target& target, const Source& source, const Mapping& map, const TexelRect& part,
                 const SDL_Rect& clip, Tint tint, bool blend, Filter filter) {
  if (map.dux == 0 || map.dvy == 0) return;
  const float xa = map.ox + part.u0 * map.dux, xb = map.ox + part.u1 * map.dux;
  const float ya = map.oy + part.v0 * map.dvy, yb = map.oy + part.v1 * map.dvy;
  int x0 = firstCentreFrom(std::min(xa, xb)), x1 = firstCentreFrom(std::max(xa, xb));
  int y0 = firstCentreFrom(std::min(ya, yb)), y1 = firstCentreFrom(std::max(ya, yb));
  if (!clipTo(target, clip, x0, y0, x1, y1)) return;
  const int n = x1 - x0;
  const Axis across = sampleAxis(x0, n, map.ox, map.dux, part.u0, part.u1, source.width, filter);
  const Axis down = sampleAxis(y0, y1 - y0, map.oy, map.dvy, part.v0, part.v1, source.height, filter);

  // Nearest: runs of pixels that take texels one after another (one run one to one; a few
  // hundred texels long drawn a little larger or smaller), composited straight from the
  // source. Short runs are gathered into a row first.
  struct Run {
    int first, texel, length;
  };
  std::vector<Run> runs;
  if (filter == Filter::Nearest) {
    for (int k = 0; k < n;) {
      int length = 1;
      const int texel = across.texel[static_cast<std::size_t>(k)];
      while (k + length < n && across.texel[static_cast<std::size_t>(k + length)] == texel + length) ++length;
      runs.push_back({k, texel, length});
      k += length;
    }
    if (runs.size() * 16 > static_cast<std::size_t>(n)) runs.clear();
  }
  std::vector<std::uint8_t> row(!runs.empty() ? 0 : static_cast<std::size_t>(n) * 4);
  std::vector<Lanes16> pairWeights;  // across, for two pixels at a time
  if (filter == Filter::Linear)
    for (int k = 0; k + 2 <= n; k += 2) {
      const auto w0 = static_cast<std::uint16_t>(across.weight[static_cast<std::size_t>(k)]);
      const auto w1 = static_cast<std::uint16_t>(across.weight[static_cast<std::size_t>(k) + 1]);
      pairWeights.push_back(Lanes16{w0, w0, w0, w0, w1, w1, w1, w1});
    }
  for (int y = y0; y < y1; ++y) {
    const std::size_t r = static_cast<std::size_t>(y - y0);
    const std::uint8_t* line = source.pixels + static_cast<std::size_t>(down.texel[r]) * source.pitch;
    std::uint8_t* to = target.pixels + static_cast<std::size_t>(y) * target.pitch + static_cast<std::size_t>(x0) * 4;
    if (!runs.empty()) {
      for (const Run& run : runs)
        compositeRow(to + static_cast<std::size_t>(run.first) * 4, line + static_cast<std::size_t>(run.texel) * 4,
                     run.length, tint, blend);
      continue;
    }
    const std::uint8_t* from = row.data();
    if (source.width == 1) {
      // One texel wide (a gradient down, or one colour): each row is one pixel repeated.
      std::uint8_t pixel[4];
      if (filter == Filter::Linear)
        mixTexels(pixel, line, source.pixels + static_cast<std::size_t>(down.next[r]) * source.pitch, down.weight[r]);
      else std::memcpy(pixel, line, 4);
      for (int k = 0; k < n; ++k) std::memcpy(&row[static_cast<std::size_t>(k) * 4], pixel, 4);
    } else if (filter == Filter::Linear) {
      const std::uint8_t* lower = source.pixels + static_cast<std::size_t>(down.next[r]) * source.pitch;
      const int wy = down.weight[r];
      const Lanes16 wyLanes = Lanes16{} + static_cast<std::uint16_t>(wy);
      int k = 0;
      for (; k + 2 <= n; k += 2) {  // two pixels a step, as mixTexels does them one by one
        const std::size_t at = static_cast<std::size_t>(k);
        const int a0 = across.texel[at], a1 = across.texel[at + 1], b0 = across.next[at], b1 = across.next[at + 1];
        const Lanes16 top = mixLanes(loadPair(line, a0, a1), loadPair(line, b0, b1), pairWeights[at / 2]);
        const Lanes16 bottom = mixLanes(loadPair(lower, a0, a1), loadPair(lower, b0, b1), pairWeights[at / 2]);
        store(&row[at * 4], mixLanes(top, bottom, wyLanes));
      }
      for (; k < n; ++k) {
        const std::size_t a = static_cast<std::size_t>(across.texel[static_cast<std::size_t>(k)]) * 4;
        const std::size_t b = static_cast<std::size_t>(across.next[static_cast<std::size_t>(k)]) * 4;
        const int wx = across.weight[static_cast<std::size_t>(k)];
        std::uint8_t top[4], bottom[4];
        mixTexels(top, line + a, line + b, wx);
        mixTexels(bottom, lower + a, lower + b, wx);
        mixTexels(&row[static_cast<std::size_t>(k) * 4], top, bottom, wy);
      }
    } else {
      for (int k = 0; k < n; ++k)
        std::memcpy(&row[static_cast<std::size_t>(k) * 4],
                    line + static_cast<std::size_t>(across.texel[static_cast<std::size_t>(k)]) * 4, 4);
    }
    compositeRow(to, from, n, tint, blend);
  }
}

// --- turned pictures -----------------------------------------------------------------------

constexpr double kOne = 65536.0;  // texel coordinates in 16.16 fixed point: exact steps along a row

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  return a / b - ((a % b != 0) && (a < 0));
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

/// The x with lo <= start + x * step < hi, as [first, last + 1).
void spanWhere(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, std::int64_t& first,
               std::int64_t& end) {
  if (step > 0) {
    first = std::max(first, ceilDiv(lo - start, step));
    end = std::min(end, ceilDiv(hi - start, step));
  } else if (step < 0) {
    const std::int64_t n = -step;
    first = std::max(first, floorDiv(start - hi, n) + 1);
    end = std::min(end, floorDiv(start - lo, n) + 1);
  } else if (start < lo || start >= hi) {
    end = first;
  }
}

void drawTurned(const Target& target, const Source& source, const Mapping& map, const TexelRect& part,
                const SDL_Rect& clip, Tint tint, bool blend) {
  const double det = static_cast<double>(map.dux) * map.dvy - static_cast<double>(map.dvx) * map.duy;
  if (std::fabs(det) < 1e-12) return;
  // Screen to texels: u = iux * (X - ox) + iuy * (Y - oy), v alike.
  const double iux = map.dvy / det, iuy = -map.dvx / det, ivx = -map.duy / det, ivy = map.dux / det;
  float top = 1e30f, bottom = -1e30f;
  for (const float u : {part.u0, part.u1})
    for (const float v : {part.v0, part.v1}) {
      const float y = map.oy + u * map.duy + v * map.dvy;
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  int x0 = clip.x, x1 = clip.x + clip.w;
  int y0 = firstCentreFrom(top), y1 = firstCentreFrom(bottom) + 1;
  if (!clipTo(target, clip, x0, y0, x1, y1)) return;
  const std::int64_t stepU = std::llround(iux * kOne), stepV = std::llround(ivx * kOne);
  const std::int64_t loU = std::llround(part.u0 * kOne), hiU = std::llround(part.u1 * kOne);
  const std::int64_t loV = std::llround(part.v0 * kOne), hiV = std::llround(part.v1 * kOne);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(x1 - x0));
  for (int y = y0; y < y1; ++y) {
    // The texel coordinates of the row's pixel 0, from which every pixel of it is an exact step.
    const double dy = y + 0.5 - map.oy, dx = 0.5 - map.ox;
    const std::int64_t startU = std::llround((iux * dx + iuy * dy) * kOne);
    const std::int64_t startV = std::llround((ivx * dx + ivy * dy) * kOne);
    std::int64_t first = x0, end = x1;
    spanWhere(startU, stepU, loU, hiU, first, end);
    spanWhere(startV, stepV, loV, hiV, first, end);
    if (first >= end) continue;
    // Within the span every step lands inside the texels drawn: no clamping, and 32 bits hold
    // the coordinates of any picture up to 32767 texels a side.
    auto u = static_cast<std::int32_t>(startU + first * stepU), v = static_cast<std::int32_t>(startV + first * stepV);
    const auto du = static_cast<std::int32_t>(stepU), dv = static_cast<std::int32_t>(stepV);
    std::uint32_t* out = row.data();
    for (std::int64_t x = first; x < end; ++x, u += du, v += dv) {
      const std::uint8_t* texel =
          source.pixels + static_cast<std::size_t>(v >> 16) * source.pitch + static_cast<std::size_t>(u >> 16) * 4;
      std::memcpy(out++, texel, 4);
    }
    compositeRow(target.pixels + static_cast<std::size_t>(y) * target.pitch + static_cast<std::size_t>(first) * 4,
                 reinterpret_cast<const std::uint8_t*>(row.data()), static_cast<int>(end - first), tint, blend);
  }
}

}  // namespace

void blendPixel(std::uint8_t d[4], const std::uint8_t s[4], Tint tint) {
  unsigned c[4] = {s[0], s[1], s[2], s[3]};
  if (!tint.white())
    for (int k = 0; k < 4; ++k) c[k] = div255(c[k] * tint.c[k]);
  for (int k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(c[k] + div255(d[k] * (255 - c[3])));
}

void draw(const Target& target, const Source& source, const Mapping& map, const TexelRect& part, const SDL_Rect& clip,
          Tint tint, bool blend, Filter filter) {
  if (!target.pixels || !source.pixels || source.width <= 0 || source.height <= 0) return;
  // Texel for pixel on whole pixels, every sample lies on a texel's centre: copied, not mixed.
  if (filter == Filter::Linear && map.upright() && std::fabs(map.dux) == 1 && std::fabs(map.dvy) == 1 &&
      map.ox == std::floor(map.ox) && map.oy == std::floor(map.oy))
    filter = Filter::Nearest;
  if (source.width > 32767 || source.height > 32767) return;  // past 16.16 fixed point
  // Never a texel outside the source.
  const TexelRect inside{std::max(part.u0, 0.0f), std::max(part.v0, 0.0f),
                         std::min(part.u1, static_cast<float>(source.width)),
                         std::min(part.v1, static_cast<float>(source.height))};
  if (!(inside.u1 > inside.u0) || !(inside.v1 > inside.v0)) return;
  if (map.upright()) drawUpright(target, source, map, inside, clip, tint, blend, filter);
  else drawTurned(target, source, map, inside, clip, tint, blend);
}

void copy(const Target& target, const Source& source, const SDL_Rect& rect) {
  int x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.w, y1 = rect.y + rect.h;
  if (!target.pixels || !source.pixels || !clipTo(target, {0, 0, source.width, source.height}, x0, y0, x1, y1)) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(target.pixels + static_cast<std::size_t>(y) * target.pitch + static_cast<std::size_t>(x0) * 4,
                source.pixels + static_cast<std::size_t>(y) * source.pitch + static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
}

// --- colours -------------------------------------------------------------------------------

void fill(const Target& target, const SDL_Rect& clip, const std::uint8_t colour[4], bool blend) {
  int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
  if (!target.pixels || !clipTo(target, {0, 0, target.width, target.height}, x0, y0, x1, y1)) return;
  if (blend && colour[3] == 0) return;
  const int n = x1 - x0;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(n) * 4);
  for (int k = 0; k < n; ++k) std::memcpy(&line[static_cast<std::size_t>(k) * 4], colour, 4);
  const bool opaque = !blend || colour[3] == 255;
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* d = target.pixels + static_cast<std::size_t>(y) * target.pitch + static_cast<std::size_t>(x0) * 4;
    if (opaque) std::memcpy(d, line.data(), line.size());
    else compositeRow(d, line.data(), n, Tint{}, true);
  }
}

}  // namespace platform::raster
