#pragma once
// PNG files put together chunk by chunk, so that a test can give one any header, damage it on
// purpose, or have it ask for far more than it holds.
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testsupport {

using PngBytes = std::vector<std::uint8_t>;

/// One chunk: its length, its type's four bytes, `body` and the checksum of both.
inline PngBytes pngChunk(const char* type, const PngBytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  PngBytes out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
  out.insert(out.end(), body.begin(), body.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!body.empty()) crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));  // a null buffer restarts it
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
  return out;
}

/// A PNG whose header says `width` x `height` pixels of `depth` bits and colour type `colour`,
/// whatever `rows` holds (each row a filter byte and its pixels' bytes, compressed into one
/// IDAT); the chunks in `before` come between the header and the data.
inline PngBytes handMadePng(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                            const PngBytes& rows, const PngBytes& before = {}) {
  PngBytes header = {0, 0, 0, 0, 0, 0, 0, 0, depth, colour, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  PngBytes packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  PngBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const PngBytes& c : {pngChunk("IHDR", header), before, pngChunk("IDAT", packed), pngChunk("IEND", {})})
    png.insert(png.end(), c.begin(), c.end());
  return png;
}

}  // namespace testsupport
