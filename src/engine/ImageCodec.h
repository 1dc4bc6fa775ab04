#pragma once
// PNG encoding and decoding of RGBA8 pixels (rows top to bottom); implemented in platform/.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  /// A PNG file's bytes for `width` x `height` RGBA8 pixels. False and `error` on failure.
  virtual bool encodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png,
                         std::string* error) = 0;
  /// RGBA8 pixels of a PNG file's bytes, whatever its colour type. False and `error` on failure.
  virtual bool decodePng(const std::uint8_t* png, std::size_t size, int* width, int* height,
                         std::vector<std::uint8_t>& rgba, std::string* error) = 0;
};

}  // namespace engine
