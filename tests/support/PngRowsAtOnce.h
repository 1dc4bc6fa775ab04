#pragma once
// A picture taken from the PNG decoder the way a picture made at another size takes it: all
// rows at once where the decoder offers them so, bottom first (any order must give the same).
#include <cstdint>
#include <cstring>

#include "platform/image/PngDecoder.h"

namespace testsupport {

struct PngRowsAtOnce final : platform::PngRows {
  platform::PngImage image;
  bool begin(int width, int height, bool) override {
    image.width = width, image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return true;
  }
  void row(int y, const std::uint8_t* pixels) override {
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width * 4], pixels,
                static_cast<std::size_t>(image.width) * 4);
  }
  bool wantsAllRows() const override { return true; }
  std::uint8_t allRows(const platform::PngRowSource& source) override {
    std::uint8_t alphas = 0xFF;
    for (int y = image.height - 1; y >= 0; --y)
      alphas &= source.row(y, &image.pixels[static_cast<std::size_t>(y) * image.width * 4]);
    return alphas;
  }
};

}  // namespace testsupport
