// Our software raster on plain pixel buffers: blending, coverage, the same pixels however a
// draw is clipped, and on every processor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/Raster.h"

namespace {

using namespace platform::raster;

struct Buffer {
  int w, h;
  std::vector<std::uint8_t> px;
  Buffer(int width, int height, std::uint8_t fill = 0)
      : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, fill) {}
  Target target() { return {px.data(), w * 4, w, h}; }
  Source source() const { return {px.data(), w * 4, w, h}; }
  const std::uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
  std::uint8_t* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

/// A picture with every kind of pixel: wholly transparent, wholly opaque and between, in runs
/// and alone, so that both the four-at-a-time paths and the single pixels are used; its
/// colours premultiplied, as a texture's are.
Buffer mixedPicture(int w, int h) {
  Buffer b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.at(x, y);
      const int kind = (x / 4 + y) % 3;
      const std::uint8_t alpha = kind == 0   ? 0
                                 : kind == 1 ? 255
                                             : static_cast<std::uint8_t>(30 + (x * 37 + y * 11) % 200);
      const int colour[3] = {(x * 23) % 256, (y * 41) % 256, (x * y) % 256};
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((colour[k] * alpha + 127) / 255);
      p[3] = alpha;
    }
  return b;
}

Buffer background(int w, int h) {
  Buffer b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.at(x, y);
      p[0] = static_cast<std::uint8_t>(200 - x), p[1] = static_cast<std::uint8_t>(50 + y), p[2] = 120, p[3] = 255;
    }
  return b;
}

TEST(RasterTest, BlendingManyPixelsAtOnceMatchesBlendingOneAtATime) {
  const Buffer picture = mixedPicture(23, 3);  // 23: runs of four and a remainder
  for (const Tint tint : {Tint{}, Tint{{100, 50, 25, 128}}}) {
    Buffer fast = background(23, 3);
    draw(fast.target(), picture.source(), {}, {0, 0, 23, 3}, {0, 0, 23, 3}, tint, true, Filter::Nearest);
    Buffer slow = background(23, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 23; ++x) blendPixel(slow.at(x, y), picture.at(x, y), tint);
    EXPECT_EQ(fast.px, slow.px) << "tint " << int(tint.c[0]);
  }
}

TEST(RasterTest, APictureDrawnInPiecesIsThePictureDrawnWhole) {
  // A frame redrawn where it changed must match the frame drawn whole, to the byte.
  const Buffer picture = mixedPicture(40, 30);
  struct Case {
    std::string name;
    Mapping map;
    Filter filter;
  };
  const Case cases[] = {
      {"a little larger", {3.3f, 2.7f, 1.013f, 0, 0, 1.021f}, Filter::Nearest},
      {"smaller, filtered", {5.1f, 4.6f, 0.71f, 0, 0, 0.83f}, Filter::Linear},
      {"larger, filtered", {1.2f, 0.4f, 1.37f, 0, 0, 1.6f}, Filter::Linear},
      {"mirrored", {45.5f, 3.0f, -1.0f, 0, 0, 1.0f}, Filter::Nearest},
      {"turned", {20, 2, 0.956f, 0.292f, -0.292f, 0.956f}, Filter::Nearest},
      {"turned, mirrored", {50, 20, -0.8f, -0.6f, -0.6f, 0.8f}, Filter::Nearest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer whole = background(64, 56);
    draw(whole.target(), picture.source(), c.map, {0, 0, 40, 30}, {0, 0, 64, 56}, Tint{}, true, c.filter);
    Buffer pieces = background(64, 56);
    for (int y = 0; y < 56; y += 13)
      for (int x = 0; x < 64; x += 11)
        draw(pieces.target(), picture.source(), c.map, {0, 0, 40, 30}, {x, y, 11, 13}, Tint{}, true, c.filter);
    EXPECT_EQ(whole.px, pieces.px);
    EXPECT_NE(whole.px, background(64, 56).px) << "drew something";
  }
}

TEST(RasterTest, APixelIsDrawnWhenItsCentreIsInsideAndTakesTheTexelThere) {
  // Two texels, red then blue, across three pixels from x = 1.4 to 4.4: pixels 1, 2 and 3
  // (centres 1.5 to 3.5); 1.5 texels a pixel, so pixels 1 and 2 sample red, 3 blue.
  Buffer picture(2, 1);
  std::memcpy(picture.at(0, 0), "\xff\x00\x00\xff", 4);
  std::memcpy(picture.at(1, 0), "\x00\x00\xff\xff", 4);
  Buffer out(6, 1);
  draw(out.target(), picture.source(), {1.4f, 0, 1.5f, 0, 0, 1}, {0, 0, 2, 1}, {0, 0, 6, 1}, Tint{}, false,
       Filter::Nearest);
  const char* expected[6] = {"\0\0\0\0", "\xff\0\0\xff", "\xff\0\0\xff", "\0\0\xff\xff", "\0\0\0\0", "\0\0\0\0"};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(std::memcmp(out.at(x, 0), expected[x], 4), 0) << "pixel " << x;

  // Turned a quarter: the texel row runs down the screen (u along +y), red on top.
  Buffer turned(3, 4);
  draw(turned.target(), picture.source(), {2, 1, 0, 1, -1, 0}, {0, 0, 2, 1}, {0, 0, 3, 4}, Tint{}, false,
       Filter::Nearest);
  EXPECT_EQ(std::memcmp(turned.at(1, 1), "\xff\0\0\xff", 4), 0);
  EXPECT_EQ(std::memcmp(turned.at(1, 2), "\0\0\xff\xff", 4), 0);
  EXPECT_EQ(turned.at(1, 0)[3], 0);
  EXPECT_EQ(turned.at(1, 3)[3], 0);
  EXPECT_EQ(turned.at(2, 1)[3], 0);
  // A part reaching past the picture draws its texels and nothing from beyond them.
  Buffer past(3, 4);
  draw(past.target(), picture.source(), {2, 1, 0, 1, -1, 0}, {-2, -1, 4, 3}, {0, 0, 3, 4}, Tint{}, false,
       Filter::Nearest);
  EXPECT_EQ(past.px, turned.px);

  // A colour rectangle sets or blends the pixels of its clip, within the target.
  Buffer filled(4, 2, 100);
  const std::uint8_t half[4] = {128, 0, 0, 128};  // red at half alpha
  fill(filled.target(), {-1, 1, 3, 5}, half, true);
  EXPECT_EQ(filled.at(0, 1)[0], 178);
  EXPECT_EQ(filled.at(0, 1)[1], 50);
  EXPECT_EQ(filled.at(2, 1)[0], 100) << "outside the clip";
  EXPECT_EQ(filled.at(0, 0)[0], 100);
}

TEST(RasterTest, EveryPathDrawsTheBytesRecordedOnX86) {
  // The vector lanes are SSE2 on x86, NEON on ARM and WebAssembly's SIMD in a page, from one
  // source: each path's pixels, as a CRC-32, are those an x86 build drew (make test-arm64 runs
  // this on arm64 too). A deliberate change to the raster records the new values from x86.
  const Buffer picture = mixedPicture(40, 30);
  struct Case {
    const char* name;
    Mapping map;
    Filter filter;
    Tint tint;
    bool blend;
    unsigned long crc;
  };
  const Tint reddish{{100, 50, 25, 128}};  // premultiplied, as the device gives its tints
  const Case cases[] = {
      {"one to one, blended", {7, 5, 1, 0, 0, 1}, Filter::Nearest, {}, true, 0xf7020024},
      {"one to one, copied", {7, 5, 1, 0, 0, 1}, Filter::Nearest, {}, false, 0x93490c14},
      {"one to one, tinted", {7, 5, 1, 0, 0, 1}, Filter::Nearest, reddish, true, 0x920f3107},
      {"a little larger", {3.3f, 2.7f, 1.013f, 0, 0, 1.021f}, Filter::Nearest, {}, true, 0xfdeb438b},
      {"twice as large", {-9.5f, 0.25f, 2.0f, 0, 0, 1.9f}, Filter::Nearest, reddish, true, 0x2d17fe11},
      {"smaller, filtered", {5.1f, 4.6f, 0.71f, 0, 0, 0.83f}, Filter::Linear, {}, true, 0xa10b28a6},
      {"larger, filtered, tinted", {1.2f, 0.4f, 1.37f, 0, 0, 1.6f}, Filter::Linear, reddish, true, 0x2aa5d331},
      {"mirrored", {45.5f, 3.0f, -1.0f, 0, 0, 1.0f}, Filter::Nearest, {}, true, 0x2bb939b0},
      {"turned", {20, 2, 0.956f, 0.292f, -0.292f, 0.956f}, Filter::Nearest, {}, true, 0x552737fe},
      {"turned, mirrored, tinted", {50, 20, -0.8f, -0.6f, -0.6f, 0.8f}, Filter::Nearest, reddish, true, 0x9eb6c8d2},
  };
  auto crcOf = [](const Buffer& b) { return crc32(crc32(0, nullptr, 0), b.px.data(), static_cast<uInt>(b.px.size())); };
  auto hex = [](unsigned long v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", v);
    return std::string(text);
  };
  for (const Case& c : cases) {
    Buffer out = background(64, 56);
    draw(out.target(), picture.source(), c.map, {0, 0, 40, 30}, {0, 0, 64, 56}, c.tint, c.blend, c.filter);
    EXPECT_EQ(hex(crcOf(out)), hex(c.crc)) << c.name;
  }
  const std::uint8_t half[4] = {11, 53, 95, 97}, full[4] = {9, 8, 7, 255};
  Buffer filled = background(64, 56);
  fill(filled.target(), {-3, 5, 40, 70}, half, true);
  fill(filled.target(), {30, -2, 50, 20}, full, true);
  EXPECT_EQ(hex(crcOf(filled)), hex(0x96aa01db)) << "colour rectangles";
}

}  // namespace
