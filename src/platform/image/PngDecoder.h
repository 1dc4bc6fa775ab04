#pragma once
// Reads PNG files. The pictures a game ships (8 bits a channel, not interlaced: grey, grey and
// alpha, RGB, RGBA or a palette) are decoded here on libdeflate, several times faster than
// zlib inflates them; any other PNG (16 bits, fewer than 8, interlaced) goes through libpng.
// Safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// Byte order of each decoded pixel in memory.
enum class PixelOrder { Rgba, Bgra };

struct PngImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  ///< 4 bytes a pixel, rows top to bottom, no padding
  bool opaque = false;               ///< every pixel's alpha is full
};

/// A decoded picture's rows, to be taken in any order and by several threads at once.
class PngRowSource {
 public:
  virtual ~PngRowSource() = default;
  /// Row `y` into `out`: `width` pixels of 4 bytes in the order asked for; the AND of their
  /// alphas.
  virtual std::uint8_t row(int y, std::uint8_t* out) const = 0;
};

/// Receives a picture's rows as they are decoded, so that it never needs to be whole in memory.
class PngRows {
 public:
  virtual ~PngRows() = default;
  /// Called once before the rows. `opaque`: the file has no alpha and no transparent colour.
  /// False stops the decoding.
  virtual bool begin(int width, int height, bool opaque) = 0;
  /// Row `y`, top first: `width` pixels of 4 bytes in the order asked for.
  virtual void row(int y, const std::uint8_t* pixels) = 0;
  /// Asked after begin(): true takes the rows all at once through allRows() instead of row()
  /// (a picture that may fail half-way, a palette's, still comes row by row).
  virtual bool wantsAllRows() const { return false; }
  /// Every row, from `source`, which holds them until this returns; the AND of every alpha.
  virtual std::uint8_t allRows(const PngRowSource& source) {
    (void)source;
    return 0xFF;
  }
};

/// The most memory one decoded picture may take, at 4 bytes a pixel: 64 MiB, 16.7 million
/// pixels (4096 x 4096). The largest shipped picture (a 2160 x 1300 background) takes 11 MiB
/// and a share picture of a whole 3840 x 2160 screen 32 MiB; a file that would take more is a
/// few hundred kilobytes that ask for gigabytes, and is refused before anything is allocated.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{64} << 20;

/// Decodes `size` bytes of a PNG file into `rows`; `opaque` (may be null) tells whether every
/// pixel's alpha was full. False and `error` (what is wrong with the data) on a damaged or
/// unsupported file; pictures over 16384 pixels a side or over kMaxDecodedBytes are refused.
bool decodePng(const std::uint8_t* data, std::size_t size, PixelOrder order, PngRows& rows, bool* opaque,
               std::string* error);
/// The same, into one picture.
bool decodePng(const std::uint8_t* data, std::size_t size, PixelOrder order, PngImage& out, std::string* error);

/// Reads and decodes a PNG file; the error names the file.
bool loadPngFile(const std::string& path, PixelOrder order, PngRows& rows, bool* opaque, std::string* error);

}  // namespace platform
