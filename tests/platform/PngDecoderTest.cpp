// The game's own PNG reader against libpng: the shipped art, every colour type, bit depth and
// row filter, and damaged files.
#include "platform/image/PngDecoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/HandMadePng.h"
#include "support/PngRowsAtOnce.h"

namespace {

namespace fs = std::filesystem;
using platform::PixelOrder;
using platform::PngImage;
using Bytes = std::vector<std::uint8_t>;

/// libpng's reading of a PNG, as RGBA8: the reference.
bool referenceRgba(const Bytes& png, PngImage& out) {
  // This is libpng's simplified read interface, which works in two steps: begin parses the header
  // and fills in the size, finish decodes the pixels. The version field must be set first, because
  // begin rejects a structure without it.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // The format is chosen between the two steps: begin fills it with the file's own layout, and
  // both PNG_IMAGE_SIZE and the finishing read go by the value set here.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means tightly packed rows, which matches the buffer sized above, and a null
  // background is enough because the output keeps its alpha.
  const bool read = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  out.opaque = true;
  // The flag comes from the decoded alphas, every fourth byte from index 3, and not from the
  // colour type, so an RGBA file whose alphas are all 255 counts as opaque.
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.opaque = out.opaque && out.pixels[i] == 255;
  return read;
}

/// Decodes `png` both ways (and its rows all at once) and expects the same pixels, in both
/// byte orders.
void expectSameAsLibpng(const Bytes& png, const std::string& what) {
  SCOPED_TRACE(what);
  PngImage expected, rgba, bgra;
  // A failed ASSERT leaves only this function, so a caller looping over many pictures still goes
  // on to the next one.
  ASSERT_TRUE(referenceRgba(png, expected));
  std::string error;
  ASSERT_TRUE(platform::decodePng(png.data(), png.size(), PixelOrder::Rgba, rgba, &error)) << error;
  ASSERT_TRUE(platform::decodePng(png.data(), png.size(), PixelOrder::Bgra, bgra, &error)) << error;
  testsupport::PngRowsAtOnce all;
  bool allOpaque = false;
  ASSERT_TRUE(platform::decodePng(png.data(), png.size(), PixelOrder::Rgba, all, &allOpaque, &error)) << error;
  // The row-by-row result is compared with the whole-picture one, which the loop below compares
  // with libpng, so all three are tied together.
  EXPECT_EQ(all.image.pixels, rgba.pixels);
  EXPECT_EQ(allOpaque, expected.opaque);
  EXPECT_EQ(rgba.width, expected.width);
  EXPECT_EQ(rgba.height, expected.height);
  EXPECT_EQ(rgba.opaque, expected.opaque);
  // Differences are counted and checked once, so a bad picture gives one failure instead of one
  // for each pixel.
  int differing = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); i += 4) {
    const std::uint8_t* e = &expected.pixels[i];
    const std::uint8_t* a = &rgba.pixels[i];
    const std::uint8_t* b = &bgra.pixels[i];
    // In BGRA only red and blue change places: an expected 10, 20, 30, 255 must arrive as 30, 20,
    // 10, 255.
    differing += std::memcmp(e, a, 4) != 0 || b[0] != e[2] || b[1] != e[1] || b[2] != e[0] || b[3] != e[3];
  }
  EXPECT_EQ(differing, 0);
}

/// A PNG written with libpng's full interface, so that colour type, depth, filter and
/// interlacing are all chosen. `samples` are rows of `channels` samples of `depth` bits.
struct Written {
  int width = 7, height = 5;
  int colour = PNG_COLOR_TYPE_RGBA;
  int depth = 8;
  int filter = PNG_FILTER_PAETH;
  bool interlaced = false;
  // This must not be empty for a palette picture: writePng reduces its samples modulo the
  // palette's size.
  std::vector<png_color> palette;
  // It may be shorter than the palette, as PNG treats the entries without an alpha as opaque. When
  // set, it takes precedence over `key`.
  std::vector<png_byte> paletteAlpha;
  bool key = false;  // a transparent colour (grey or RGB pictures)
};

Bytes writePng(const Written& w) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, where setjmp then returns non-zero. The failure is
  // recorded and an empty file returned, which the reference reader then refuses.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  // Output goes to memory: libpng hands back the `out` pointer through png_get_io_ptr and each
  // block is appended. No flush function is needed for a vector.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w.width, w.height, w.depth, w.colour, w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!w.palette.empty()) png_set_PLTE(png, info, w.palette.data(), static_cast<int>(w.palette.size()));
  // One structure serves both kinds of picture, since libpng writes the grey field for grey and
  // the other three for RGB. The values must agree with those planted at pixel (1, 1) below, or
  // that pixel would not match the key.
  png_color_16 transparent{};
  transparent.gray = 3;
  transparent.red = 10, transparent.green = 20, transparent.blue = 30;
  if (!w.paletteAlpha.empty())
    png_set_tRNS(png, info, w.paletteAlpha.data(), static_cast<int>(w.paletteAlpha.size()), nullptr);
  else if (w.key) png_set_tRNS(png, info, nullptr, 0, &transparent);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, w.filter);
  png_write_info(png, info);

  const int channels = w.colour == PNG_COLOR_TYPE_GRAY || w.colour == PNG_COLOR_TYPE_PALETTE ? 1
                       : w.colour == PNG_COLOR_TYPE_GRAY_ALPHA                               ? 2
                       : w.colour == PNG_COLOR_TYPE_RGB                                      ? 3
                                                                                             : 4;
  // Rows are packed in bits and rounded up to whole bytes: 7 pixels of 4 bits are 28 bits, so (28
  // + 7) / 8 gives 4 bytes, the last half unused.
  const int bits = channels * w.depth;
  const int maxSample = (1 << w.depth) - 1;
  std::vector<Bytes> rows(static_cast<std::size_t>(w.height),
                          Bytes(static_cast<std::size_t>((w.width * bits + 7) / 8)));
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x)
      for (int c = 0; c < channels; ++c) {
        // Varied samples: neighbours differ, so every filter has something to predict.
        int v = (x * 37 + y * 91 + c * 53 + x * y * 7) % (maxSample + 1);
        // An index must name an existing entry: 8-bit samples reach 255, while a palette here may
        // have only 20 colours.
        if (w.colour == PNG_COLOR_TYPE_PALETTE) v %= static_cast<int>(w.palette.size());
        // Plants the key colour at one pixel, so that a picture with a key is certain to have a
        // transparent one.
        if (w.key && x == 1 && y == 1) v = w.colour == PNG_COLOR_TYPE_GRAY ? 3 : (c == 0 ? 10 : c == 1 ? 20 : 30);
        const int bit = (x * channels + c) * w.depth;
        if (w.depth == 16) {
          // PNG stores 16-bit samples high byte first: 860 (0x035C) becomes 03, 5C.
          rows[y][bit / 8] = static_cast<png_byte>(v >> 8);
          rows[y][bit / 8 + 1] = static_cast<png_byte>(v);
        } else {
          // Samples fill a byte from its high bits down. At 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0; at 8 bits the shift is always 0. The OR relies on the rows starting as zeros.
          rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - w.depth - bit % 8));
        }
      }
  }
  // png_write_image takes the whole picture at once because an interlaced one is written in seven
  // passes over the same rows.
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Casting wraps values past 255: entry 19 has blue 551, stored as 39. Red alone, 13 apart, keeps
// the entries distinct up to 20.
std::vector<png_color> palette(int entries) {
  std::vector<png_color> p;
  for (int i = 0; i < entries; ++i)
    p.push_back({static_cast<png_byte>(i * 13), static_cast<png_byte>(255 - i * 7), static_cast<png_byte>(i * 29)});
  return p;
}

TEST(PngDecoderTest, ShippedArtDecodesAsLibpngDoes) {
  int pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(std::string(MOOLARK_ASSET_DIR) + "/sprites")) {
    if (entry.path().extension() != ".png") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes png{std::istreambuf_iterator<char>(in), {}};
    expectSameAsLibpng(png, entry.path().string());
    ++pictures;
  }
  // Without this, a folder holding no pictures would let the test pass having compared nothing.
  EXPECT_GT(pictures, 10);
}

TEST(PngDecoderTest, EveryRowFilterAtEveryPixelWidth) {
  // At 8 bits these are pixels of 1, 2, 3 and 4 bytes, the distance that the Sub, Average and
  // Paeth filters look back along a row.
  const int colours[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  for (const int colour : colours)
    for (const int filter : filters) {
      Written w;
      w.colour = colour;
      w.filter = filter;
      w.width = 33;  // the left-pixel carry crosses many pixels
      expectSameAsLibpng(writePng(w), "colour " + std::to_string(colour) + ", filter " + std::to_string(filter));
    }
}

TEST(PngDecoderTest, EveryColourTypeDepthAndTransparency) {
  std::vector<std::pair<std::string, Written>> cases;
  // Each case states only what differs from the defaults of Written: 7 x 5, RGBA, 8 bits, Paeth.
  auto add = [&](std::string name, auto change) {
    Written w;
    change(w);
    cases.emplace_back(std::move(name), w);
  };
  add("grey", [](Written& w) { w.colour = PNG_COLOR_TYPE_GRAY; });
  add("grey with a transparent grey", [](Written& w) { w.colour = PNG_COLOR_TYPE_GRAY, w.key = true; });
  add("RGB", [](Written& w) { w.colour = PNG_COLOR_TYPE_RGB; });
  add("RGB with a transparent colour", [](Written& w) { w.colour = PNG_COLOR_TYPE_RGB, w.key = true; });
  add("palette", [](Written& w) { w.colour = PNG_COLOR_TYPE_PALETTE, w.palette = palette(20); });
  // Four alphas for twenty entries: entries 4 to 19 must come out opaque. Pixel (0, 0) uses entry
  // 0, whose alpha is 0.
  add("palette with some alphas", [](Written& w) {
    w.colour = PNG_COLOR_TYPE_PALETTE, w.palette = palette(20), w.paletteAlpha = {0, 128, 255, 7};
  });
  add("palette of 4 bits", [](Written& w) { w.colour = PNG_COLOR_TYPE_PALETTE, w.depth = 4, w.palette = palette(16); });
  add("grey of 1 bit", [](Written& w) { w.colour = PNG_COLOR_TYPE_GRAY, w.depth = 1; });
  add("RGB of 16 bits", [](Written& w) { w.colour = PNG_COLOR_TYPE_RGB, w.depth = 16; });
  add("RGBA of 16 bits", [](Written& w) { w.colour = PNG_COLOR_TYPE_RGBA, w.depth = 16; });
  // At 7 x 5 all seven Adam7 passes hold pixels: the second starts at column 4 and the third at
  // row 4, both just inside the picture.
  add("interlaced RGBA", [](Written& w) { w.interlaced = true; });
  for (const auto& [name, w] : cases) expectSameAsLibpng(writePng(w), name);
}

using testsupport::pngChunk;

/// An RGBA picture of up to 4 x 4 pixels of data whose header says `width` x `height`, each
/// row filtered with `filterByte`; `depth` and `colour` go into the header only.
Bytes handMade(std::uint32_t width, std::uint32_t height, std::uint8_t filterByte, std::uint8_t depth = 8,
               std::uint8_t colour = 6, const Bytes& before = {}) {
  Bytes rows;
  // The data stops at four rows whatever the header claims, so a height of 9 gives a file with
  // rows missing, and a huge size costs little to build.
  for (std::uint32_t y = 0; y < std::min(height, 4u); ++y) {
    rows.push_back(filterByte);
    rows.insert(rows.end(), std::min(width, 4u) * 4, 200);
  }
  return testsupport::handMadePng(width, height, depth, colour, rows, before);
}

TEST(PngDecoderTest, DamagedFilesFailWithAReason) {
  const Bytes good = handMade(4, 4, 0);
  PngImage image;
  std::string error;
  // The undamaged picture must decode first, so that the failures below can be put down to the
  // damage.
  ASSERT_TRUE(platform::decodePng(good.data(), good.size(), PixelOrder::Rgba, image, &error)) << error;

  Bytes flipped = good;
  // The closing IEND chunk takes 12 bytes and the checksum before it 4, so 20 from the end falls
  // in the last four data bytes.
  flipped[good.size() - 20] ^= 0x40;  // inside the image data: its chunk's checksum no longer holds
  Bytes badCrc = pngChunk("\x1b[2J", {1, 2, 3});
  // A chunk ends with its checksum, so changing the last byte spoils that and leaves type and data
  // intact.
  badCrc.back() ^= 1;
  // The first 8 bytes are the PNG signature. The chunks added after it are well formed, so only
  // the absence of a header is wrong.
  Bytes noHeader(good.begin(), good.begin() + 8);
  for (const Bytes& c : {pngChunk("IDAT", {1, 2, 3}), pngChunk("IEND", {})})
    noHeader.insert(noHeader.end(), c.begin(), c.end());
  const struct {
    const char* name;
    Bytes png;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a PNG file"},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 30), "ends inside a chunk"},
      {"a flipped bit", flipped, "damaged chunk 'IDAT'"},
      {"data before the header", noHeader, "no IHDR chunk first"},
      {"an unknown row filter", handMade(4, 4, 9), "unknown row filter"},
      {"rows missing", handMade(4, 9, 0), "damaged image data"},
      {"a giant", handMade(20000, 4, 0), "20000x4 pixels is out of range"},
      // The type's bytes come from the file: escaped, so that no control byte reaches a terminal.
      {"a damaged chunk of a strange type", handMade(4, 4, 0, 8, 6, badCrc), "damaged chunk '\\x1b[2J'"},
      {"an unknown critical chunk", handMade(4, 4, 0, 8, 6, pngChunk("\x07\x1b\x7fZ", {1})),
       "unknown critical chunk '\\x07\\x1b\\x7fZ'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a reason left by the previous case cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(platform::decodePng(c.png.data(), c.png.size(), PixelOrder::Rgba, image, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Where char is signed, bytes from 0x80 up are negative, and `ch >= 0` keeps them from being
    // counted as control characters.
    EXPECT_EQ(std::count_if(error.begin(), error.end(), [](char ch) { return ch >= 0 && ch < 0x20; }), 0) << error;
  }
}

/// Counts the rows it is given and keeps none.
struct RowCounter final : platform::PngRows {
  int rows = 0;
  bool begun = false;
  // The single = is meant: it records the call and returns true.
  bool begin(int, int, bool) override { return begun = true; }
  void row(int, const std::uint8_t*) override { ++rows; }
};

// A picture that would take more than the budget once decoded is refused from its header,
// before anything is allocated or any row decoded, whatever its bit depth; one at the budget
// decodes.
TEST(PngDecoderTest, PicturesOverTheDecodedBudgetAreRefusedFromTheirHeader) {
  // The sizes and messages below are worked out for 64 MiB, so a changed budget stops the test
  // here.
  ASSERT_EQ(platform::kMaxDecodedBytes, std::size_t{64} << 20);
  // Sizes count four bytes a pixel, whatever the file stores: 16384 x 16384 x 4 is 1024 MiB for
  // grey and 16-bit RGB alike. A row of 8192 takes 32 KiB, so 2049 rows are 64 MiB and 32 KiB,
  // reported rounded up as 65.
  const struct {
    const char* name;
    Bytes png;
    const char* reason;
  } cases[] = {
      {"16384 x 16384 grey (a gigabyte)", handMade(16384, 16384, 0, 8, 0),
       "picture of 16384x16384 pixels would take 1024 MiB, over the 64 MiB a picture may take"},
      {"16384 x 16384 RGB of 16 bits", handMade(16384, 16384, 0, 16, 2), "16384x16384 pixels would take 1024 MiB"},
      {"a row over the budget", handMade(8192, 2049, 0), "8192x2049 pixels would take 65 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowCounter rows;
    std::string error;
    EXPECT_FALSE(platform::decodePng(c.png.data(), c.png.size(), PixelOrder::Rgba, rows, nullptr, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // begin was never called, so the refusal came before the receiver heard of the picture.
    EXPECT_FALSE(rows.begun);
  }
  // 8192 x 2048 grey: exactly the budget as RGBA.
  Bytes raw;
  // Unlike the refused pictures, this one needs all its data: 2048 rows, each a filter byte of 0
  // and 8192 grey samples.
  for (int y = 0; y < 2048; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), 8192, static_cast<std::uint8_t>(y));
  }
  const Bytes png = testsupport::handMadePng(8192, 2048, 8, 0, raw);
  RowCounter rows;
  std::string error;
  EXPECT_TRUE(platform::decodePng(png.data(), png.size(), PixelOrder::Rgba, rows, nullptr, &error)) << error;
  // Success alone would not show that every row was delivered; the count does.
  EXPECT_EQ(rows.rows, 2048);
}

}  // namespace
