#include "platform/sdl/Pixels.h"

#include <algorithm>
#include <cmath>

namespace platform {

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

SDL_Rect contentBox(const SDL_Surface& surface) {
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0) return {0, 0, surface.w, surface.h};
  const Uint32 mask = surface.format->Amask;
  int x0 = surface.w, x1 = -1, y0 = surface.h, y1 = -1;
  for (int y = 0; y < surface.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    int first = 0;
    while (first < surface.w && !(row[first] & mask)) ++first;
    if (first == surface.w) continue;
    int last = surface.w - 1;
    while (!(row[last] & mask)) --last;
    x0 = std::min(x0, first), x1 = std::max(x1, last), y0 = std::min(y0, y), y1 = y;
  }
  if (x1 < 0) return {0, 0, 0, 0};
  x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
  x1 = std::min(x1 + 1, surface.w - 1), y1 = std::min(y1 + 1, surface.h - 1);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::vector<RowScaler::Footprint> RowScaler::footprints(int from, int to) {
  std::vector<Footprint> out(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Footprint& f = out[static_cast<std::size_t>(i)];
    if (step >= 1) {  // the cells under this one, each by how much of it they cover
      const double start = i * step, end = std::min<double>(from, (i + 1) * step);
      f.first = static_cast<int>(std::floor(start));
      for (int s = f.first; s < end; ++s) {
        const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
        if (covered > 1e-9) f.weights.push_back(static_cast<float>(covered / step));
      }
      if (f.weights.empty()) f.weights.push_back(1.0f);
    } else {  // between the two cells whose centres are either side of this one's
      const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(from - 1));
      f.first = std::min(static_cast<int>(std::floor(centre)), std::max(from - 2, 0));
      const float t = static_cast<float>(centre - f.first);
      f.weights = from > 1 ? std::vector<float>{1 - t, t} : std::vector<float>{1.0f};
    }
  }
  return out;
}

RowScaler::RowScaler(int sourceWidth, int sourceHeight, SDL_Surface& target, bool opaque)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), target_(target), opaque_(opaque) {
  const std::vector<Footprint> across = footprints(sourceWidth, target.w);
  for (const Footprint& f : across) taps_ = std::max(taps_, static_cast<int>(f.weights.size()));
  acrossFirst_.resize(across.size());
  acrossWeights_.assign(across.size() * static_cast<std::size_t>(taps_), 0.0f);
  for (std::size_t x = 0; x < across.size(); ++x) {
    // Taps past the row's end would read beyond it: start earlier, with zero weights first.
    const int first = std::min(across[x].first, sourceWidth - taps_);
    acrossFirst_[x] = std::max(first, 0);
    for (std::size_t k = 0; k < across[x].weights.size(); ++k)
      acrossWeights_[x * taps_ + static_cast<std::size_t>(across[x].first - acrossFirst_[x]) + k] = across[x].weights[k];
  }
  down_ = footprints(sourceHeight, target.h);
  for (const Footprint& f : down_) window_ = std::max(window_, static_cast<int>(f.weights.size()));
  kept_.assign(static_cast<std::size_t>(window_) * sourceWidth * 4, 0.0f);
  sum_.assign(static_cast<std::size_t>(sourceWidth) * 4, 0.0f);
}

void RowScaler::push(const std::uint8_t* row) {
  if (rowsIn_ >= sourceHeight_) return;
  float* into = &kept_[static_cast<std::size_t>(rowsIn_ % window_) * sourceWidth_ * 4];
  const int n = sourceWidth_ * 4;
  if (opaque_) {
    for (int i = 0; i < n; ++i) into[i] = row[i];
  } else {
    for (int i = 0; i < n; i += 4) {
      const float a = row[i + 3] * (1.0f / 255.0f);
      into[i] = row[i] * a;
      into[i + 1] = row[i + 1] * a;
      into[i + 2] = row[i + 2] * a;
      into[i + 3] = row[i + 3];
    }
  }
  ++rowsIn_;
  // Every target row whose last source row has come is written now.
  while (nextTarget_ < target_.h) {
    const Footprint& f = down_[static_cast<std::size_t>(nextTarget_)];
    if (f.first + static_cast<int>(f.weights.size()) > rowsIn_) break;
    emit(nextTarget_++);
  }
}

void RowScaler::emit(int targetRow) {
  // Down first, over whole rows (a loop the compiler vectorises), then across.
  const Footprint& f = down_[static_cast<std::size_t>(targetRow)];
  const int n = sourceWidth_ * 4;
  std::fill(sum_.begin(), sum_.end(), 0.0f);
  for (std::size_t k = 0; k < f.weights.size(); ++k) {
    const float w = f.weights[k];
    const float* in = &kept_[static_cast<std::size_t>((f.first + static_cast<int>(k)) % window_) * sourceWidth_ * 4];
    float* sum = sum_.data();
    for (int i = 0; i < n; ++i) sum[i] += w * in[i];
  }
  auto* out = static_cast<std::uint8_t*>(target_.pixels) + static_cast<std::size_t>(targetRow) * target_.pitch;
  for (int x = 0; x < target_.w; ++x) {
    const float* in = &sum_[static_cast<std::size_t>(acrossFirst_[static_cast<std::size_t>(x)]) * 4];
    const float* w = &acrossWeights_[static_cast<std::size_t>(x) * taps_];
    float p[4] = {0, 0, 0, 0};
    for (int k = 0; k < taps_; ++k, in += 4)
      for (int c = 0; c < 4; ++c) p[c] += w[k] * in[c];
    // Back from premultiplied: the colour of what covers the pixel, at the coverage's alpha.
    const float unmultiply = opaque_ ? 1.0f : p[3] > 0 ? 255.0f / p[3] : 0.0f;
    std::uint8_t* o = out + x * 4;
    for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(p[c] * unmultiply, 0.0f, 255.0f) + 0.5f);
    o[3] = opaque_ ? 255 : static_cast<std::uint8_t>(std::clamp(p[3], 0.0f, 255.0f) + 0.5f);
  }
}

SurfacePtr scaleTo(const SDL_Surface& source, int width, int height, bool opaque) {
  if (source.format->BytesPerPixel != 4 || width <= 0 || height <= 0) return nullptr;
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, source.format->format));
  if (!target) return nullptr;
  RowScaler scaler(source.w, source.h, *target, opaque);
  for (int y = 0; y < source.h; ++y) scaler.push(static_cast<const std::uint8_t*>(source.pixels) + static_cast<std::size_t>(y) * source.pitch);
  return target;
}

}  // namespace platform
