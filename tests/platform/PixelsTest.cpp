// Pixel work on worker threads: scaling a picture in bands side by side, and the same pixels on
// every processor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/Pixels.h"

namespace {

using platform::RowScaler;
using platform::SurfacePtr;

/// `w` x `h` pixels of every colour and alpha, some wholly transparent, rows top to bottom.
std::vector<std::uint8_t> mottled(int w, int h) {
  // Widened before multiplying, so the byte count is not computed in int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < px.size(); ++i) {
    // A linear congruential generator with a fixed seed, so each run and each processor gets the
    // same picture. The unsigned arithmetic wraps by definition, and the top byte is used because
    // the low bits of such a generator repeat quickly.
    seed = seed * 1664525u + 1013904223u;
    px[i] = static_cast<std::uint8_t>(seed >> 24);
  }
  // Clears the alpha byte of pixels 0, 7, 14 and so on, so even the smallest picture has
  // transparent pixels.
  for (std::size_t i = 3; i < px.size(); i += 4 * 7) px[i] = 0;
  return px;
}

SurfacePtr surface(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

TEST(PixelsTest, BandsOnSeveralThreadsGiveThePixelsOfOnePassAndTheAlphaOfEveryRow) {
  struct Case {
    int sourceW, sourceH, targetW, targetH;
  };
  // One size halved, one enlarged by 5 across and 5.2 down, and one shrunk by uneven ratios, where
  // band edges fall between source rows.
  for (const Case c : {Case{300, 600, 150, 300}, Case{64, 100, 320, 520}, Case{333, 517, 301, 263}}) {
    for (const bool opaque : {false, true}) {
      std::vector<std::uint8_t> source = mottled(c.sourceW, c.sourceH);
      if (opaque)
        for (std::size_t i = 3; i < source.size(); i += 4) source[i] = 255;
      // Source rows are packed with no padding, four bytes a pixel with alpha last.
      auto rowAt = [&](int y) { return &source[static_cast<std::size_t>(y) * c.sourceW * 4]; };
      const SurfacePtr whole = surface(c.targetW, c.targetH), banded = surface(c.targetW, c.targetH);
      RowScaler scaler(c.sourceW, c.sourceH, *whole, opaque);
      // The reference picture: one scaler takes each row from top to bottom on this thread.
      for (int y = 0; y < c.sourceH; ++y) scaler.push(rowAt(y));
      // One flag per source row, atomic because the bands ask for rows from several threads.
      std::vector<std::atomic<bool>> taken(static_cast<std::size_t>(c.sourceH));
      // The callback supplies one source row and returns the AND of its alpha bytes. The result
      // combines them over all rows, so it is 0xFF only when each pixel is opaque: a single alpha
      // of 254 would already make it 0xFE.
      const std::uint8_t alphas =
          platform::scaleInBands(c.sourceW, c.sourceH, *banded, opaque, [&](int y, std::uint8_t* out) {
            taken[static_cast<std::size_t>(y)] = true;
            std::memcpy(out, rowAt(y), static_cast<std::size_t>(c.sourceW) * 4);
            std::uint8_t all = 0xFF;
            for (int x = 0; x < c.sourceW; ++x) all &= out[4 * x + 3];
            return all;
          });
      EXPECT_EQ(std::memcmp(whole->pixels, banded->pixels, static_cast<std::size_t>(whole->pitch) * c.targetH), 0)
          << c.sourceW << "x" << c.sourceH << " to " << c.targetW << "x" << c.targetH;
      EXPECT_EQ(alphas == 0xFF, opaque);
      // The flags show that each row is taken at least once, not how often. A skipped row would
      // make the returned alpha say nothing about it.
      for (int y = 0; y < c.sourceH; ++y) EXPECT_TRUE(taken[static_cast<std::size_t>(y)]) << "row " << y << " is taken";
    }
  }
}

TEST(PixelsTest, ScaledPicturesAreTheBytesRecordedOnX86) {
  // Four floats a pixel in one vector: SSE on x86, NEON on ARM. Each scaled picture
  // (premultiplied), as a CRC-32, is the one an x86 build made (make test-arm64 runs this on arm64 too); a
  // deliberate change to the scaler records the new values from x86.
  struct Case {
    int sourceW, sourceH, targetW, targetH;
    bool opaque;
    unsigned long crc;
  };
  const Case cases[] = {
      {300, 600, 150, 300, false, 0x56a4ce4a},
      {300, 600, 150, 300, true, 0xaf68eb7e},  // halved
      {64, 100, 323, 521, false, 0xda6318ef},
      {64, 100, 323, 521, true, 0xfd876cbe},  // five times, and a remainder of 3
      {333, 517, 301, 263, false, 0x13b028e6},
      {333, 517, 301, 263, true, 0xd5f40fc1},  // a little smaller
      {97, 40, 97, 61, false, 0xba21bf1b},     // the width kept
  };
  for (const Case& c : cases) {
    // The picture depends only on its size, so the two cases of one size differ in nothing but
    // alpha and the opaque flag.
    std::vector<std::uint8_t> source = mottled(c.sourceW, c.sourceH);
    if (c.opaque)
      for (std::size_t i = 3; i < source.size(); i += 4) source[i] = 255;
    const SurfacePtr target = surface(c.targetW, c.targetH);
    RowScaler scaler(c.sourceW, c.sourceH, *target, c.opaque);
    for (int y = 0; y < c.sourceH; ++y) scaler.push(&source[static_cast<std::size_t>(y) * c.sourceW * 4]);
    // Called with no data, zlib returns the checksum's starting value.
    uLong crc = crc32(0, nullptr, 0);
    // Goes row by row and takes only the pixels' bytes, because the pitch may be wider than the
    // row and padding must not enter the checksum.
    for (int y = 0; y < c.targetH; ++y)
      crc = crc32(crc, static_cast<const Bytef*>(target->pixels) + static_cast<std::size_t>(y) * target->pitch,
                  static_cast<uInt>(c.targetW * 4));
    char got[16], want[16];
    // Compared as text, so a failure prints the value in the form the table uses.
    std::snprintf(got, sizeof got, "0x%08lx", crc);
    std::snprintf(want, sizeof want, "0x%08lx", c.crc);
    EXPECT_EQ(std::string(got), std::string(want))
        << c.sourceW << "x" << c.sourceH << " to " << c.targetW << "x" << c.targetH << (c.opaque ? ", opaque" : "");
  }
}

TEST(PixelsTest, TheLargestOpaqueRectangleIsFoundWhateverTheShapeAroundIt) {
  struct Case {
    const char* name;
    std::vector<const char*> rows;  // '#' opaque, '+' nearly, '.' transparent
    SDL_Rect expected;
  };
  // The areas decide: in the cross the arm has 5 x 2 = 10 pixels against 5 for the column, and the
  // tall column's 2 x 5 = 10 beats the row's 5. In the third case the right-hand 2 x 3 = 6 beats
  // the full top row's 4.
  const Case cases[] = {
      {"a cross: its wide arm", {"..#..", "#####", "#####", "..#..", "..#.."}, {0, 1, 5, 2}},
      {"a tall column beats a wide row", {"#####.", ".##...", ".##...", ".##...", ".##..."}, {1, 0, 2, 5}},
      {"a nearly opaque pixel breaks it", {"####", "#+##", "####"}, {2, 0, 2, 3}},
      {"none", {"...", ".+."}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The width is read from the first row, so the rows of a case must all be equally long.
    const int w = static_cast<int>(std::strlen(c.rows[0])), h = static_cast<int>(c.rows.size());
    const SurfacePtr s = surface(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const char k = c.rows[static_cast<std::size_t>(y)][x];
        // 254 is the nearest value below opaque, so a check with even the slightest tolerance
        // would fail.
        const Uint32 alpha = k == '#' ? 255 : k == '+' ? 254 : 0;
        reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] = alpha << 24 | 0x808080;
      }
    const SDL_Rect r = platform::largestOpaqueRect(*s);
    EXPECT_TRUE(r.x == c.expected.x && r.y == c.expected.y && r.w == c.expected.w && r.h == c.expected.h)
        << c.name << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
  // Without an alpha channel the answer is an empty rectangle, so a caller has to handle such
  // pictures apart.
  const SurfacePtr noAlpha(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGB888));
  EXPECT_EQ(platform::largestOpaqueRect(*noAlpha).w, 0) << "opaque throughout: the picture is, whole";
}

TEST(PixelsTest, TheContentsCircleReachesItsFarthestPixelsOuterCorner) {
  // Turned any way about the picture's centre, nothing of it shows outside that circle.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> shown;  // in a 20 x 20 picture
    float radius;
  };
  // The centre is (10, 10). Pixel (10, 10) reaches to (11, 11), hence hypot(1, 1). Pixel (0, 0)
  // has its outer corner at (0, 0), 10 away on both axes. In the row, pixel (3, 12) reaches to (3,
  // 13), 7 across and 3 down.
  const Case cases[] = {
      {"the middle texel's corners", {{10, 10}}, std::hypot(1.0f, 1.0f)},
      {"a corner: the whole square's", {{0, 0}, {10, 10}}, std::hypot(10.0f, 10.0f)},
      {"a row's far end", {{3, 12}, {4, 12}, {5, 12}}, std::hypot(7.0f, 3.0f)},
      {"nothing shows", {}, 0},
  };
  for (const Case& c : cases) {
    const SurfacePtr s = surface(20, 20);
    SDL_FillRect(s.get(), nullptr, 0);
    // The pixels get alpha 1, the least that still counts as showing.
    for (const auto& [x, y] : c.shown)
      reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] = 0x01808080;
    // Starts at a value no result can have, so a radius that is never written fails even where 0
    // is expected.
    float radius = -1;
    platform::contentBox(*s, &radius);
    EXPECT_NEAR(radius, c.radius, 1e-4f) << c.name;
  }
  const SurfacePtr noAlpha(SDL_CreateRGBSurfaceWithFormat(0, 6, 8, 32, SDL_PIXELFORMAT_RGB888));
  float radius = -1;
  platform::contentBox(*noAlpha, &radius);
  // Half of 6 x 8 is 3 and 4, so the corner lies 5 from the centre.
  EXPECT_NEAR(radius, 5, 1e-4f) << "opaque throughout: the square's corners";
}

}  // namespace
