// A PNG file as the game's own decoder reads it: in both byte orders, row by row and all rows
// at once, the same picture; a picture it accepts is the one libpng decodes; a file it refuses
// gets a reason fit for a one-line message.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/image/PngDecoder.h"
#include "support/PngRowsAtOnce.h"

namespace {

using platform::PixelOrder;
using platform::PngImage;

struct Reader {
  const std::uint8_t* data;
  std::size_t size, at;
};

void readRgba(png_structp png, png_infop info, PngImage& out, std::vector<png_bytep>& rows) {
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);  // a palette to RGB, a transparent colour or palette alphas to alpha
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  FUZZ_CHECK(png_get_rowbytes(png, info) == static_cast<std::size_t>(out.width) * 4);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  for (int y = 0; y < out.height; ++y) rows.push_back(&out.pixels[static_cast<std::size_t>(y) * out.width * 4]);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
}

/// libpng's own decoding of an 8-bit, not interlaced file (the pictures the game decodes
/// itself) as RGBA, with no gamma applied: false when libpng refuses the file, benign errors
/// included (it would drop a chunk that the game's decoder uses).
bool libpngRgba(const std::uint8_t* data, std::size_t size, PngImage& out) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  Reader reader{data, size, 0};
  std::vector<png_bytep> rows;  // out of the frame that libpng's errors jump from
  volatile bool read = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep to, png_size_t n) {
      auto* r = static_cast<Reader*>(png_get_io_ptr(p));
      if (r->size - r->at < n) png_error(p, "read past the end");
      std::memcpy(to, r->data + r->at, n);
      r->at += n;
    });
    readRgba(png, info, out, rows);
    read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return read;
}

/// The header's bit depth and interlace method, when the file starts with one.
bool ownFormat(const std::uint8_t* data, std::size_t size) {
  return size >= 33 && std::memcmp(data + 12, "IHDR", 4) == 0 && data[24] == 8 && data[28] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PngImage rgba, bgra;
  std::string error;
  const bool accepted = platform::decodePng(data, size, PixelOrder::Rgba, rgba, &error);
  if (!accepted) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(std::none_of(error.begin(), error.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }));
    return 0;
  }
  FUZZ_CHECK(rgba.width > 0 && rgba.height > 0);
  FUZZ_CHECK(rgba.pixels.size() == static_cast<std::size_t>(rgba.width) * rgba.height * 4);
  FUZZ_CHECK(rgba.pixels.size() <= platform::kMaxDecodedBytes);
  bool opaque = true;
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) opaque = opaque && rgba.pixels[i] == 0xFF;
  FUZZ_CHECK(rgba.opaque == opaque);

  FUZZ_CHECK(platform::decodePng(data, size, PixelOrder::Bgra, bgra, &error));
  FUZZ_CHECK(bgra.width == rgba.width && bgra.height == rgba.height && bgra.opaque == rgba.opaque);
  for (std::size_t i = 0; i < rgba.pixels.size(); i += 4)
    FUZZ_CHECK(bgra.pixels[i] == rgba.pixels[i + 2] && bgra.pixels[i + 1] == rgba.pixels[i + 1] &&
               bgra.pixels[i + 2] == rgba.pixels[i] && bgra.pixels[i + 3] == rgba.pixels[i + 3]);
  testsupport::PngRowsAtOnce all;
  bool allOpaque = false;
  FUZZ_CHECK(platform::decodePng(data, size, PixelOrder::Rgba, all, &allOpaque, &error));
  FUZZ_CHECK(all.image.pixels == rgba.pixels && allOpaque == rgba.opaque);

  // The other files are libpng's to decode already.
  PngImage reference;
  if (ownFormat(data, size) && libpngRgba(data, size, reference)) {
    FUZZ_CHECK(reference.width == rgba.width && reference.height == rgba.height);
    FUZZ_CHECK(reference.pixels == rgba.pixels);
  }
  return 0;
}
