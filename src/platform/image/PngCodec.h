#pragma once
// PNG files on libpng. Encoding is tuned for the share picture, written at the end of a frame:
// zlib level 1 and no row filter (bench/share_bench.cpp measured the choices on the drawn
// share card: this is the fastest with a file as small as the filtered ones).
#include "engine/ImageCodec.h"

namespace platform {

class PngCodec final : public engine::ImageCodec {
 public:
  bool encodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png,
                 std::string* error) override;
  /// Any colour type and bit depth comes out as RGBA8 (PngDecoder); pictures over 16384 pixels
  /// a side are refused (a damaged or hostile header must not make the game allocate gigabytes).
  bool decodePng(const std::uint8_t* png, std::size_t size, int* width, int* height, std::vector<std::uint8_t>& rgba,
                 std::string* error) override;
};

}  // namespace platform
