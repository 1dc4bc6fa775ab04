/*
 * Inspects, scales and converts the alpha of pictures held in memory. The scans find where a
 * surface is opaque or not wholly transparent, reading alpha through the format's mask; the
 * scaling and premultiplying code instead takes the fourth byte of each pixel as alpha. Source
 * rows pushed in order into a RowScaler are premultiplied, scaled across and kept as floats in a
 * ring, and each target row is written as soon as the last source row it draws on has arrived. One
 * scaler can do a whole picture on the calling thread, or several can each fill their own range of
 * target rows on the shared work queue.
 */
#include "platform/sdl/Pixels.h"

#include "platform/common/WorkQueue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace platform {

// A surface that is not 32-bit or has no alpha channel counts as opaque, as does one without
// pixels.
bool isOpaque(const SDL_Surface& surface) {
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0) return true;
  const Uint32 mask = surface.format->Amask;
  for (int y = 0; y < surface.h; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    // Alpha bits survive the AND only if they are set in every pixel, so one comparison per row is
    // enough. A row with alphas 255, 254 and 255 ends at 254 and fails.
    Uint32 all = mask;
    for (int x = 0; x < surface.w; ++x) all &= row[x];
    if (all != mask) return false;
  }
  return true;
}

// Box of the pixels whose alpha is not 0, grown by one pixel on each side within the surface. The
// optional radius is the distance from the surface's centre to the farthest such pixel's outer
// corner, without that extra pixel. A wholly transparent surface gives an empty box and radius 0.
SDL_Rect contentBox(const SDL_Surface& surface, float* radius) {
  const float cx = surface.w * 0.5f, cy = surface.h * 0.5f;
  // Half the diagonal, which stands when there is no alpha to scan and the whole surface is the
  // content.
  if (radius) *radius = std::hypot(cx, cy);
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0) return {0, 0, surface.w, surface.h};
  const Uint32 mask = surface.format->Amask;
  int x0 = surface.w, x1 = -1, y0 = surface.h, y1 = -1;
  float farthest = 0;  // squared
  for (int y = 0; y < surface.h; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    int first = 0;
    while (first < surface.w && !(row[first] & mask)) ++first;
    // Skipping empty rows here also guarantees that the search from the right below meets a pixel
    // and stops before the row's start.
    if (first == surface.w) continue;
    int last = surface.w - 1;
    while (!(row[last] & mask)) --last;
    // Rows come from top to bottom, so the current one is the lowest so far and y1 needs no
    // comparison.
    x0 = std::min(x0, first), x1 = std::max(x1, last), y0 = std::min(y0, y), y1 = y;
    // The row's pixels farthest from the centre are at its ends, at their outer corners.
    const float dy = std::max(std::fabs(y - cy), std::fabs(y + 1 - cy));
    const float dx = std::max(std::fabs(first - cx), std::fabs(last + 1 - cx));
    farthest = std::max(farthest, dx * dx + dy * dy);
  }
  if (radius) *radius = std::sqrt(farthest);
  if (x1 < 0) return {0, 0, 0, 0};
  // With content in columns 5 to 9 of a 20 pixel wide surface, x0 becomes 4 and x1 becomes 10, a
  // width of 7. Content touching an edge does not grow past it.
  x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
  x1 = std::min(x1 + 1, surface.w - 1), y1 = std::min(y1 + 1, surface.h - 1);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Returns at most `most` opaque rectangles, largest first, and none for a surface without an alpha
// channel. They are a cheap lower bound: each is wholly opaque, but opaque areas that are narrow,
// or that do not fill a band's height, are left out.
std::vector<SDL_Rect> opaqueParts(const SDL_Surface& surface, int most) {
  std::vector<SDL_Rect> parts;
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0 || surface.w <= 0 || surface.h <= 0)
    return parts;
  const Uint32 mask = surface.format->Amask;
  // Bands of rows; in each, the longest run of columns opaque on every row of the band.
  const int band = std::clamp(surface.h / 24, 4, 48);
  // On a surface 480 pixels high and 300 wide, bands are 20 rows and a run needs at least 30
  // columns. Rows left over below the last full band are not looked at, so a surface less than 4
  // rows high yields nothing.
  const int leastRun = std::max(8, surface.w / 10);
  std::vector<std::uint8_t> solid(static_cast<std::size_t>(surface.w));
  for (int y0 = 0; y0 + band <= surface.h; y0 += band) {
    std::fill(solid.begin(), solid.end(), 1);
    for (int y = y0; y < y0 + band; ++y) {
      const auto* row =
          reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
      // A column stays 1 only while each row of the band is fully opaque there; partial alpha
      // counts as a hole.
      for (int x = 0; x < surface.w; ++x) solid[static_cast<std::size_t>(x)] &= (row[x] & mask) == mask;
    }
    int bestX = 0, bestRun = 0;
    for (int x = 0; x < surface.w;) {
      if (!solid[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < surface.w && solid[static_cast<std::size_t>(end)]) ++end;
      // Strictly longer, so the leftmost of equally long runs wins. That lets bands with the same
      // pattern line up and merge.
      if (end - x > bestRun) bestRun = end - x, bestX = x;
      x = end;
    }
    if (bestRun < leastRun) continue;
    // The band below one of the same columns makes it taller.
    if (!parts.empty() && parts.back().x == bestX && parts.back().w == bestRun && parts.back().y + parts.back().h == y0)
      parts.back().h += band;
    else parts.push_back({bestX, y0, bestRun, band});
  }
  // Sorted before the cut, so that what is dropped is the smallest; the order from top to bottom
  // is needed only while merging.
  std::sort(parts.begin(), parts.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.w * a.h > b.w * b.h; });
  if (static_cast<int>(parts.size()) > most) parts.resize(static_cast<std::size_t>(most));
  return parts;
}

// The largest single rectangle of fully opaque pixels, found exactly in time proportional to the
// pixel count. Empty when there is no such pixel or no alpha channel; of equal areas the first
// found stays.
SDL_Rect largestOpaqueRect(const SDL_Surface& surface) {
  SDL_Rect best{};
  if (surface.format->BytesPerPixel != 4 || surface.format->Amask == 0 || surface.w <= 0 || surface.h <= 0) return best;
  const Uint32 mask = surface.format->Amask;
  // Row by row, how many opaque pixels stand in each column down to this row; the largest
  // rectangle under that skyline, with a stack of rising heights.
  std::vector<int> height(static_cast<std::size_t>(surface.w) + 1, 0);  // one 0 past the end
  // Column indices whose heights strictly rise from bottom to top. A column leaves when one no
  // higher arrives, because its rectangle cannot reach further right.
  std::vector<int> stack;
  for (int y = 0; y < surface.h; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    for (int x = 0; x < surface.w; ++x) {
      int& h = height[static_cast<std::size_t>(x)];
      h = (row[x] & mask) == mask ? h + 1 : 0;
    }
    stack.clear();
    // Runs one step past the last column: the extra 0 there is no higher than anything on the
    // stack, so it closes every rectangle still open.
    for (int x = 0; x <= surface.w; ++x) {
      while (!stack.empty() && height[static_cast<std::size_t>(stack.back())] >= height[static_cast<std::size_t>(x)]) {
        const int h = height[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        // The rectangle reaches left to just after the nearest lower column still on the stack.
        // With heights 2, 3, 1 the arrival of the 1 at x = 2 closes 3 x 1 from column 1, then 2 x
        // 2 from column 0, which is the best at area 4.
        const int left = stack.empty() ? 0 : stack.back() + 1;
        if (static_cast<long>(h) * (x - left) > static_cast<long>(best.w) * best.h)
          best = {left, y - h + 1, x - left, h};
      }
      stack.push_back(x);
    }
  }
  return best;
}

// For each of `to` target cells, the first source cell it takes and the weights from there on. It
// serves columns and rows alike. Shrinking averages by coverage, enlarging interpolates between
// two neighbours; both counts must be above 0.
std::vector<RowScaler::Footprint> RowScaler::footprints(int from, int to) {
  std::vector<Footprint> out(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Footprint& f = out[static_cast<std::size_t>(i)];
    if (step >= 1) {  // the cells under this one, each by how much of it they cover
      // From 3 cells to 2 the step is 1.5: the first target cell covers source cell 0 fully and
      // half of cell 1, giving weights 2/3 and 1/3. The end is held at `from` so that rounding
      // cannot reach past the source.
      const double start = i * step, end = std::min<double>(from, (i + 1) * step);
      f.first = static_cast<int>(std::floor(start));
      for (int s = f.first; s < end; ++s) {
        const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
        if (covered > 1e-9) f.weights.push_back(static_cast<float>(covered / step));
      }
      if (f.weights.empty()) f.weights.push_back(1.0f);
    } else {  // between the two cells whose centres are either side of this one's
      // From 2 cells to 4 the step is 0.5: target cell 1 has its centre at 0.25 in source cells,
      // so its weights are 0.75 and 0.25. Centres beyond the outermost source centres are clamped
      // to them, which repeats the edge instead of reading outside.
      const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(from - 1));
      // Held at from - 2 so that a second cell exists to read: at the far edge t becomes 1 and all
      // the weight falls on the last cell.
      f.first = std::min(static_cast<int>(std::floor(centre)), std::max(from - 2, 0));
      const float t = static_cast<float>(centre - f.first);
      f.weights = from > 1 ? std::vector<float>{1 - t, t} : std::vector<float>{1.0f};
    }
  }
  return out;
}

namespace {

// One pixel's four channels as one vector: SSE on x86, NEON on ARM, four lanes elsewhere. Where
// GCC's code for the portable form is poor, the instructions are named (the same results).
using Pixel = float __attribute__((vector_size(16)));
using Lanes = int __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));

// Widens four bytes to floats from 0 to 255, lane k being byte k in memory, so alpha is lane 3.
Pixel fromBytes(const std::uint8_t* p) {
#if defined(__SSE2__)
  int word;
  std::memcpy(&word, p, sizeof word);
  // Interleaving with zero bytes, then zero words, widens without sign, so 200 stays 200.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return reinterpret_cast<Pixel>(_mm_cvtepi32_ps(lanes));
#elif defined(__ARM_NEON)
  // Widened twice and converted: four instructions, where GCC moves the lanes in one by one.
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  const uint16x8_t wide = vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word)));
  return reinterpret_cast<Pixel>(vcvtq_f32_u32(vmovl_u16(vget_low_u16(wide))));
#else
  Bytes b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(__builtin_convertvector(b, Lanes), Pixel);
#endif
}

// Copied through memcpy, so the floats need no 16-byte alignment.
Pixel load(const float* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(float* p, Pixel v) { std::memcpy(p, &v, sizeof v); }

/// The lanes clamped to 0 to 255 and rounded.
Lanes toByteRange(Pixel v) {
  // The conversion to int truncates, so adding a half rounds to nearest. The clamp has to come
  // first: 255 + 0.5 truncates to 255, while an unclamped 255.7 would give 256.
  const Pixel half = {0.5f, 0.5f, 0.5f, 0.5f};
#if defined(__SSE2__)
  const __m128 clamped = _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128>(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return __builtin_convertvector(reinterpret_cast<Pixel>(clamped) + half, Lanes);
#elif defined(__ARM_NEON)
  const float32x4_t clamped = vminq_f32(vmaxq_f32(reinterpret_cast<float32x4_t>(v), vdupq_n_f32(0)), vdupq_n_f32(255));
  return __builtin_convertvector(reinterpret_cast<Pixel>(clamped) + half, Lanes);
#else
  const Pixel zero = {0, 0, 0, 0}, most = {255, 255, 255, 255};
  v = v < zero ? zero : v;
  v = v > most ? most : v;
  return __builtin_convertvector(v + half, Lanes);
#endif
}

/// One pixel's lanes (0 to 255) as its bytes.
void storeBytes(std::uint8_t* out, Lanes v) {
#if defined(__SSE2__)
  // Saturating packs: one instruction each, where narrowing lane by lane takes a dozen.
  const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v));
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, 4);
#elif defined(__ARM_NEON)
  // Saturating narrows, as SSE2's packs (GCC narrows lane by lane through the integer registers).
  const uint16x4_t words = vqmovun_s32(reinterpret_cast<int32x4_t>(v));
  const std::uint32_t bytes = vget_lane_u32(vreinterpret_u32_u8(vqmovn_u16(vcombine_u16(words, words))), 0);
  std::memcpy(out, &bytes, 4);
#else
  const Bytes bytes = __builtin_convertvector(v, Bytes);
  std::memcpy(out, &bytes, sizeof bytes);
#endif
}

/// Four pixels' lanes (0 to 255) as their 16 bytes.
void storeBytes(std::uint8_t* out, const Lanes (&v)[4]) {
#if defined(__SSE2__)
  // The packs keep their arguments in order, so pixels 0 to 3 land in memory from left to right.
  const __m128i low = _mm_packs_epi32(reinterpret_cast<__m128i>(v[0]), reinterpret_cast<__m128i>(v[1]));
  const __m128i high = _mm_packs_epi32(reinterpret_cast<__m128i>(v[2]), reinterpret_cast<__m128i>(v[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
#elif defined(__ARM_NEON)
  auto words = [&](int i) { return vqmovun_s32(reinterpret_cast<int32x4_t>(v[i])); };
  const uint16x8_t low = vcombine_u16(words(0), words(1)), high = vcombine_u16(words(2), words(3));
  vst1q_u8(out, vcombine_u8(vqmovn_u16(low), vqmovn_u16(high)));
#else
  for (int i = 0; i < 4; ++i) storeBytes(out + 4 * i, v[i]);
#endif
}

}  // namespace

// Prepares to fill target rows firstRow up to but not including endRow; a negative endRow means
// down to the last. It works out which source rows those need, and the caller must push them in
// order starting at firstSource_. The target is held by reference and must outlive the scaler.
RowScaler::RowScaler(int sourceWidth, int sourceHeight, SDL_Surface& target, bool opaque, int firstRow, int endRow)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), target_(target), opaque_(opaque) {
  sameWidth_ = sourceWidth == target.w;
  if (!sameWidth_) {
    const std::vector<Footprint> across = footprints(sourceWidth, target.w);
    for (const Footprint& f : across) taps_ = std::max(taps_, static_cast<int>(f.weights.size()));
    acrossFirst_.resize(across.size());
    // Every target column gets the same number of taps, shorter footprints being padded with
    // zeros, and each weight is stored four times so that one vector multiplication covers a whole
    // pixel.
    acrossWeights_.assign(across.size() * static_cast<std::size_t>(taps_) * 4, 0.0f);
    for (std::size_t x = 0; x < across.size(); ++x) {
      // Taps past the row's end would read beyond it: start earlier, with zero weights first.
      const int first = std::min(across[x].first, sourceWidth - taps_);
      // With 10 source columns and 3 taps, a footprint starting at column 9 moves back to 7, and
      // its weight goes to the third tap.
      acrossFirst_[x] = std::max(first, 0);
      for (std::size_t k = 0; k < across[x].weights.size(); ++k) {
        const std::size_t tap = x * taps_ + static_cast<std::size_t>(across[x].first - acrossFirst_[x]) + k;
        std::fill_n(&acrossWeights_[tap * 4], 4, across[x].weights[k]);
      }
    }
  }
  // Computed for the full height even when only some rows are wanted, so that scalers sharing a
  // target use identical weights and their rows meet without a seam.
  down_ = footprints(sourceHeight, target.h);
  // The ring holds as many rows as the hungriest target row needs. That suffices because a target
  // row is written the moment its last source row is in.
  for (const Footprint& f : down_) window_ = std::max(window_, static_cast<int>(f.weights.size()));
  nextTarget_ = std::clamp(firstRow, 0, target.h);
  endTarget_ = endRow < 0 ? target.h : std::clamp(endRow, nextTarget_, target.h);
  if (nextTarget_ < endTarget_) {
    firstSource_ = down_[static_cast<std::size_t>(nextTarget_)].first;
    for (int r = nextTarget_; r < endTarget_; ++r) {
      const Footprint& f = down_[static_cast<std::size_t>(r)];
      endSource_ = std::max(endSource_, f.first + static_cast<int>(f.weights.size()));
    }
  }
  // Rows are counted in source coordinates, not from 0, because the footprints are compared with
  // this count.
  rowsIn_ = firstSource_;
  const std::size_t targetFloats = static_cast<std::size_t>(target.w) * 4;
  row_.assign(static_cast<std::size_t>(sourceWidth) * 4, 0.0f);
  kept_.assign(static_cast<std::size_t>(window_) * targetFloats, 0.0f);
  clear_.assign(static_cast<std::size_t>(window_), 0);
}

// Takes the next source row, 4 bytes per pixel, and writes each target row it completes. The row
// is not kept, so the caller may reuse its buffer. Rows after the last one needed are ignored.
void RowScaler::push(const std::uint8_t* row) {
  if (rowsIn_ >= endSource_) return;
  // With a window of 3, row 5 goes to slot 2 and replaces row 2.
  const std::size_t slot = static_cast<std::size_t>(rowsIn_ % window_);
  float* into = &kept_[slot * target_.w * 4];
  // Premultiplied, at the source's width; scaled across straight into the ring.
  float* pre = sameWidth_ ? into : row_.data();
  const int sourceWidth = sourceWidth_;
  // An opaque source skips this test, since its alpha bytes carry no meaning here.
  bool clear = !opaque_;
  for (int x = 0; clear && x < sourceWidth; ++x) clear = row[4 * x + 3] == 0;
  if (clear) {
    // Wholly transparent (a picture's empty margin): zeros premultiplied, and scaled across.
    if (!clear_[slot]) std::fill_n(into, static_cast<std::size_t>(target_.w) * 4, 0.0f);
  } else if (opaque_) {
    // Whatever the fourth byte holds is carried along and replaced by 255 when the row is written.
    for (int x = 0; x < sourceWidth; ++x) store(pre + 4 * x, fromBytes(row + 4 * x));
  } else {
    for (int x = 0; x < sourceWidth; ++x) {
      const Pixel v = fromBytes(row + 4 * x);
      // Colours times alpha / 255, alpha as it is.
      const Pixel alpha = __builtin_shufflevector(v, v, 3, 3, 3, 3);
      // The factor is alpha / 255 for the colours and exactly 1 for alpha. Weighting premultiplied
      // values keeps the hidden colour of transparent pixels from bleeding into their neighbours.
      // At alpha 128 a colour of 200 becomes about 100.4, and the fraction is kept until the end.
      store(pre + 4 * x, v * (alpha * Pixel{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 0} + Pixel{0, 0, 0, 1}));
    }
  }
  // Must be set for opaque and partly transparent rows too, or a reused slot would keep the flag
  // of the row it replaced.
  clear_[slot] = clear;
  // A clear row was already zeroed at the target's width, so there is nothing to scale.
  if (!sameWidth_ && !clear) {
    const int width = target_.w, taps = taps_;
    const int* firsts = acrossFirst_.data();
    const float* weights = acrossWeights_.data();
    for (int x = 0; x < width; ++x) {
      const float* in = pre + static_cast<std::size_t>(firsts[x]) * 4;
      const float* w = weights + static_cast<std::size_t>(x) * taps * 4;
      Pixel sum = load(in) * load(w);
      for (int k = 1; k < taps; ++k) sum += load(in + 4 * k) * load(w + 4 * k);
      store(into + 4 * x, sum);
    }
  }
  ++rowsIn_;
  // Every target row whose last source row has come is written now.
  while (nextTarget_ < endTarget_) {
    // One push may complete no row or several: going from 2 rows to 4, all four targets need both
    // source rows, so the first push writes nothing and the second writes all.
    const Footprint& f = down_[static_cast<std::size_t>(nextTarget_)];
    if (f.first + static_cast<int>(f.weights.size()) > rowsIn_) break;
    emit(nextTarget_++);
  }
}

// Blends the source rows of one target row out of the ring. It relies on being called from push()
// as soon as the last of them is in, before a later row takes the slot of the first.
void RowScaler::emit(int targetRow) {
  // Down and back to bytes in one pass over the row: each pixel from the rows it takes.
  const Footprint& f = down_[static_cast<std::size_t>(targetRow)];
  const std::size_t n = static_cast<std::size_t>(target_.w) * 4;
  const int taps = static_cast<int>(f.weights.size());
  auto* out = static_cast<std::uint8_t*>(target_.pixels) + static_cast<std::size_t>(targetRow) * target_.pitch;
  bool clear = true;
  // All contributing rows must be clear; a single one with content needs the full blend.
  for (int k = 0; clear && k < taps; ++k) clear = clear_[static_cast<std::size_t>((f.first + k) % window_)];
  if (clear) {
    std::memset(out, 0, static_cast<std::size_t>(target_.w) * 4);
    return;
  }
  rows_.resize(static_cast<std::size_t>(taps));
  for (int k = 0; k < taps; ++k)
    rows_[static_cast<std::size_t>(k)] = &kept_[static_cast<std::size_t>((f.first + k) % window_) * n];
  // The pointers are looked up once per row, which keeps the ring's modulo out of the pixel loop.
  const float* const* rows = rows_.data();
  const float* weights = f.weights.data();
  const int width = target_.w;
  const bool opaque = opaque_;
  auto pixelAt = [&](int x) {
    Pixel p = load(rows[0] + 4 * x) * weights[0];
    for (int k = 1; k < taps; ++k) p += load(rows[k] + 4 * x) * weights[k];
    return p;
  };
  // Premultiplied as it is: no colour past its alpha, whatever the rounding. Four pixels at a
  // time share one store.
  auto finish = [opaque](Pixel p) {
    if (opaque) {
      // Set outright because the weights may add up to slightly less or more than 1, and the
      // source's fourth byte may hold anything.
      p[3] = 255;
      return toByteRange(p);
    }
    const Lanes bytes = toByteRange(p);
    const Lanes alpha = __builtin_shufflevector(bytes, bytes, 3, 3, 3, 3);
    // The minimum is taken lane by lane; alpha is compared with itself and stays.
    return bytes < alpha ? bytes : alpha;
  };
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const Lanes bytes[4] = {finish(pixelAt(x)), finish(pixelAt(x + 1)), finish(pixelAt(x + 2)), finish(pixelAt(x + 3))};
    storeBytes(out + 4 * x, bytes);
  }
  // The one to three pixels left when the width is not a multiple of four.
  for (; x < width; ++x) storeBytes(out + 4 * x, finish(pixelAt(x)));
}

// Multiplies the colours of `count` pixels by their alpha, in place. Doing it twice would darken
// partly transparent pixels again.
void premultiply(std::uint8_t* pixels, int count) {
  // x / 255 rounded, without a branch or a division: the compiler vectorises it.
  for (int i = 0; i < count; ++i, pixels += 4) {
    const unsigned a = pixels[3];
    for (int k = 0; k < 3; ++k) {
      // For colour 200 at alpha 128, x is 25728; adding x >> 8, which is 100, and shifting gives
      // 100, where 25600 / 255 is 100.39. At alpha 255 each colour comes back unchanged.
      const unsigned x = pixels[k] * a + 128;
      pixels[k] = static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
    }
  }
}

// Goes row by row because the pitch may be wider than the pixels. The surface must have 4 bytes
// per pixel with alpha last.
void premultiply(SDL_Surface& surface) {
  for (int y = 0; y < surface.h; ++y)
    premultiply(static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::size_t>(y) * surface.pitch, surface.w);
}

// A new surface in the same format with the colours divided by alpha again, or nullptr when it
// cannot be created. Precision lost to premultiplying does not return: 200 at alpha 128 was stored
// as 100 and comes back as 199.
SurfacePtr unpremultiplied(const SDL_Surface& surface) {
  SurfacePtr copy(SDL_CreateRGBSurfaceWithFormat(0, surface.w, surface.h, 32, surface.format->format));
  if (!copy) return nullptr;
  for (int y = 0; y < surface.h; ++y) {
    const auto* from = static_cast<const std::uint8_t*>(surface.pixels) + static_cast<std::size_t>(y) * surface.pitch;
    auto* to = static_cast<std::uint8_t*>(copy->pixels) + static_cast<std::size_t>(y) * copy->pitch;
    for (int x = 0; x < surface.w; ++x, from += 4, to += 4) {
      // At alpha 0 the colour is gone, so it becomes black rather than a division by zero. The cap
      // at 255 below catches colours greater than their alpha.
      const unsigned a = from[3];
      for (int k = 0; k < 3; ++k)
        to[k] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (from[k] * 255 + a / 2) / a));
      to[3] = from[3];
    }
  }
  return copy;
}

// Scales into `target` with several threads, asking `row` to fill each source row as it is needed.
// `row` may run on several threads at once, and for the same y twice where neighbouring bands
// share source rows. Returns the AND of all the bytes `row` returned. It blocks until every band
// is finished.
std::uint8_t scaleInBands(int sourceWidth, int sourceHeight, SDL_Surface& target, bool opaque,
                          const std::function<std::uint8_t(int y, std::uint8_t* out)>& row) {
  // What a band needs lives here until every band is done; a worker that comes to it later
  // finds none left and touches nothing else.
  struct Bands {
    std::atomic<int> next{0};
    int count = 1;
    std::atomic<unsigned> alphas{0xFF};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
  };
  const auto bands = std::make_shared<Bands>();
  // About 64 target rows or more per band, and at most one band per worker plus one for the
  // caller. A target 300 rows high gets up to 4 bands; one below 128 rows stays on this thread.
  bands->count = std::clamp(target.h / 64, 1, static_cast<int>(WorkQueue::shared().threadCount()) + 1);
  // `target` and `row` are captured by reference, which holds only because the caller waits for
  // all bands; the shared state is captured by value, so a job that starts after the return still
  // finds it.
  auto work = [bands, sourceWidth, sourceHeight, &target, opaque, &row] {
    // The atomic increment hands each band to exactly one thread.
    for (int b; (b = bands->next.fetch_add(1)) < bands->count;) {
      // Each band starts where the one before ends, so the target rows are split without gaps or
      // overlap: 130 rows in 2 bands give 0 to 64 and 65 to 129.
      RowScaler scaler(sourceWidth, sourceHeight, target, opaque, target.h * b / bands->count,
                       target.h * (b + 1) / bands->count);
      std::vector<std::uint8_t> line(static_cast<std::size_t>(sourceWidth) * 4);
      unsigned alphas = 0xFF;
      for (int y = scaler.firstSourceRow(); y < scaler.endSourceRow(); ++y) {
        alphas &= row(y, line.data());
        scaler.push(line.data());
      }
      // Merged before the band is counted as done, so the caller's final read includes it.
      bands->alphas.fetch_and(alphas);
      {
        // Counting under the mutex keeps the last notification from slipping in between the
        // caller's check and its sleep.
        const std::lock_guard<std::mutex> lock(bands->mutex);
        ++bands->done;
      }
      bands->finished.notify_all();
    }
  };
  for (int i = 1; i < bands->count; ++i) WorkQueue::shared().submit(work, /*urgent=*/true);
  // The caller takes bands too, so the work gets done even when all workers are busy elsewhere.
  work();
  std::unique_lock<std::mutex> lock(bands->mutex);
  bands->finished.wait(lock, [&] { return bands->done == bands->count; });
  return static_cast<std::uint8_t>(bands->alphas.load());
}

// Scales a whole surface on the calling thread into a new one of the same format: premultiplied,
// or with alpha 255 when `opaque`. Returns nullptr for a source without 4 bytes per pixel, an
// empty target size or a failed allocation.
SurfacePtr scaleTo(const SDL_Surface& source, int width, int height, bool opaque) {
  if (source.format->BytesPerPixel != 4 || width <= 0 || height <= 0) return nullptr;
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, source.format->format));
  if (!target) return nullptr;
  RowScaler scaler(source.w, source.h, *target, opaque);
  for (int y = 0; y < source.h; ++y)
    scaler.push(static_cast<const std::uint8_t*>(source.pixels) + static_cast<std::size_t>(y) * source.pitch);
  return target;
}

}  // namespace platform
