#include "platform/sdl/Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

/// The byte of a pixel that holds alpha (pixels are read as bytes, in memory order).
int alphaByte(const SDL_PixelFormat& format) {
  int shift = 0;
  while (shift < 32 && ((format.Amask >> shift) & 0xFF) != 0xFF) shift += 8;
  const int byteInWord = shift / 8;
  return SDL_BYTEORDER == SDL_LIL_ENDIAN ? byteInWord : 3 - byteInWord;
}

/// How the source cells [0, from) fold into `to` target cells: for each target cell, the first
/// source cell it covers and the share (summing to 1) each covered cell has in it.
struct Footprint {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Footprint> footprints(int from, int to) {
  std::vector<Footprint> out(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step, end = std::min<double>(from, (i + 1) * step);
    Footprint& f = out[static_cast<std::size_t>(i)];
    f.first = static_cast<int>(std::floor(start));
    for (int s = f.first; s < end; ++s) {
      const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      if (covered > 1e-9) f.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return out;
}

}  // namespace

bool isOpaque(const SDL_Surface& surface) {
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0) return true;
  const Uint32 mask = surface.format->Amask;
  for (int y = 0; y < surface.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    Uint32 all = mask;
    for (int x = 0; x < surface.w; ++x) all &= row[x];
    if (all != mask) return false;
  }
  return true;
}

SurfacePtr scaleDown(const SDL_Surface& source, int width, int height) {
  if (source.format->BytesPerPixel != 4 || width <= 0 || height <= 0 || width > source.w || height > source.h)
    return nullptr;
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, source.format->format));
  if (!target) return nullptr;
  const int alpha = source.format->Amask ? alphaByte(*source.format) : -1;
  const std::vector<Footprint> across = footprints(source.w, width), down = footprints(source.h, height);

  // One source row, premultiplied by its alpha and folded across into `width` pixels. A row
  // serves at most two target rows, so the last two folded rows are kept.
  std::vector<float> line(static_cast<std::size_t>(source.w) * 4);
  struct Folded {
    int row = -1;
    std::vector<float> px;
  } cache[2];
  int next = 0;
  auto folded = [&](int row) -> const std::vector<float>& {
    for (const Folded& c : cache)
      if (c.row == row) return c.px;
    const auto* in = static_cast<const std::uint8_t*>(source.pixels) + static_cast<std::size_t>(row) * source.pitch;
    for (int x = 0; x < source.w; ++x) {
      const std::uint8_t* p = in + x * 4;
      float* q = &line[static_cast<std::size_t>(x) * 4];
      const float a = alpha < 0 ? 1.0f : p[alpha] * (1.0f / 255.0f);
      for (int c = 0; c < 4; ++c) q[c] = p[c] * a;
      if (alpha >= 0) q[alpha] = p[alpha];
    }
    Folded& slot = cache[next];
    next ^= 1;
    slot.row = row;
    slot.px.assign(static_cast<std::size_t>(width) * 4, 0.0f);
    for (int x = 0; x < width; ++x) {
      const Footprint& f = across[static_cast<std::size_t>(x)];
      float acc[4] = {0, 0, 0, 0};
      const float* q = &line[static_cast<std::size_t>(f.first) * 4];
      for (const float w : f.weights) {
        for (int c = 0; c < 4; ++c) acc[c] += w * q[c];
        q += 4;
      }
      std::copy(acc, acc + 4, slot.px.begin() + x * 4);
    }
    return slot.px;
  };

  std::vector<float> sum(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    const Footprint& f = down[static_cast<std::size_t>(y)];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t k = 0; k < f.weights.size(); ++k) {
      const float* row = folded(f.first + static_cast<int>(k)).data();
      const float w = f.weights[k];
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += w * row[i];
    }
    auto* out = static_cast<std::uint8_t*>(target->pixels) + static_cast<std::size_t>(y) * target->pitch;
    for (int x = 0; x < width; ++x) {
      const float* p = &sum[static_cast<std::size_t>(x) * 4];
      // Back from premultiplied: the colour of what covers the pixel, at the coverage's alpha.
      const float a = alpha < 0 ? 255.0f : p[alpha];
      const float unmultiply = a > 0 ? 255.0f / a : 0.0f;
      std::uint8_t* o = out + x * 4;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(std::min(p[c] * unmultiply, 255.0f) + 0.5f);
      if (alpha >= 0) o[alpha] = static_cast<std::uint8_t>(std::min(a, 255.0f) + 0.5f);
    }
  }
  return target;
}

}  // namespace platform
