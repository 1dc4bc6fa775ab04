/*
 * Turns the bytes of a PNG into rows of 4-byte pixels and hands them to a PngRows receiver.
 * decodePng walks the chunks up to IEND, checking CRCs and gathering the palette, the transparent
 * colour and the IDAT parts. An 8-bit picture without interlace is then inflated in one go,
 * unfiltered in place and converted; other valid combinations of depth and colour type go whole to
 * libpng. On both paths begin() comes before the first row, and a false from it ends the decoding.
 * The PngImage overload and loadPngFile are wrappers that supply a receiver and the bytes.
 */
#include "platform/image/PngDecoder.h"

#include <libdeflate.h>
#include <png.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "engine/Format.h"

// Sections: chunks, rows, pixels, the libpng path, files.

namespace platform {
namespace {

// With both sides held to 16384, a picture at 4 bytes a pixel plus a filter byte a row stays just
// above 1 GiB, so the size arithmetic fits even a 32-bit size_t and both sides fit an int.
constexpr std::uint32_t kMaxSide = 16384;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The casts come before the shifts because a byte promoted to int would overflow at `<< 24` from
// 0x80 up. The caller makes sure that four bytes are there; 00 00 01 00 gives 256.
std::uint32_t bigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Returns false so that a caller can report and leave in one statement. The text is written on
// failure only, and `error` may be null.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

/// Room for a picture's inflated stream, left as it comes (the inflater writes every byte or
/// the picture is refused). A large one is mapped with its pages put in at once: a fresh page
/// costs a fault where it is first touched, and the 11 MB of a large background take some
/// 2800 of them, about twice the time of the kernel putting them in one pass.
class RawBytes {
 public:
  explicit RawBytes(std::size_t size) : size_(size) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MAP_POPULATE)
    if (size >= kMapped) {
      void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      // mmap reports failure with MAP_FAILED, not null. Throwing bad_alloc makes both ways of
      // allocating fail alike, so decodePng needs one handler.
      if (p == MAP_FAILED) throw std::bad_alloc();
      data_ = static_cast<std::uint8_t*>(p);
      mapped_ = true;
      return;
    }
#endif
    data_ = new std::uint8_t[size];
  }
  ~RawBytes() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The memory must go back the way it came: munmap for a mapping, with the length it was made
    // with, and delete[] for the rest.
    if (mapped_) {
      ::munmap(data_, size_);
      return;
    }
#endif
    delete[] data_;
  }
  // The object owns its memory, so a copy would release the same block twice.
  RawBytes(const RawBytes&) = delete;
  RawBytes& operator=(const RawBytes&) = delete;
  std::uint8_t* data() { return data_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }

 private:
  static constexpr std::size_t kMapped = std::size_t{1} << 20;
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
  bool mapped_ = false;
};

// --- the libpng path ---------------------------------------------------------------------

/// Any PNG libpng reads, as 8-bit RGBA or BGRA.
bool decodeWithLibpng(const std::uint8_t* data, std::size_t size, PixelOrder order, PngRows& rows, bool* opaque,
                      std::string* error) {
  png_image image{};
  // libpng checks the version before anything else, so it has to be set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    const std::string why = image.message;
    png_image_free(&image);
    return fail(error, "libpng: " + why);
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return fail(error, "picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                           " pixels is out of range");
  }
  // Has to be read before the next line overwrites the format: until then it describes the file,
  // afterwards the output asked for.
  const bool saysOpaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
  image.format = order == PixelOrder::Rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels;
  try {
    // PNG_IMAGE_SIZE works from the format just set, so the buffer has 4 bytes a pixel whatever
    // the file stores.
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return fail(error, "out of memory");
  }
  // A row stride of 0 means rows without padding, which the offsets of `y * width * 4` below rely
  // on.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return fail(error, "libpng: " + why);
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  png_image_free(&image);
  // The whole picture is decoded by now, so on this path a damaged file fails before the receiver
  // hears of it. wantsAllRows() is not asked here; the rows go one by one.
  if (!rows.begin(width, height, saysOpaque)) return fail(error, "the picture was refused");
  std::uint8_t all = 0xFF;
  // Alpha is the fourth byte in both orders. The AND stays 0xFF only if every alpha is 0xFF; a
  // single 0x80 leaves a bit cleared for good.
  for (std::size_t i = 3; i < pixels.size(); i += 4) all &= pixels[i];
  for (int y = 0; y < height; ++y) rows.row(y, &pixels[static_cast<std::size_t>(y) * width * 4]);
  if (opaque) *opaque = saysOpaque || all == 0xFF;
  return true;
}

// --- rows ----------------------------------------------------------------------------------

int paeth(int a, int b, int c) {
  // Picks the neighbour nearest to a + b - c. For a = 50, b = 60, c = 40 the estimate is 70, the
  // distances are 20, 10 and 30, and b wins. Ties go to a, then b, then c; another order would
  // decode to different bytes than were encoded.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/// Undoes one row's filter in place; `prior` is the row above, already undone (zeros for the
/// first). The pixel to the left is carried in locals: read back from the row, each byte
/// would wait for the store just before it.
template <int Bpp>
bool unfilterRow(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes) {
  // Zeros stand for the pixel left of the row's first one. `bytes` must be a multiple of Bpp,
  // which holds because a row is width * bpp bytes long.
  int left[Bpp] = {}, upperLeft[Bpp] = {};
  switch (type) {
    case 0: return true;
    case 1:
      // Sums wrap at 256: a stored 250 with 10 to the left gives 260, kept as 4.
      for (std::size_t i = 0; i < bytes; i += Bpp)
        for (int k = 0; k < Bpp; ++k) row[i + k] = static_cast<std::uint8_t>(left[k] = (row[i + k] + left[k]) & 0xFF);
      return true;
    case 2:
      for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      return true;
    case 3:
      // The sum of left and above is taken as int, so it does not wrap before it is halved: 200
      // and 100 average to 150, and a stored 120 then gives 270, kept as 14.
      for (std::size_t i = 0; i < bytes; i += Bpp)
        for (int k = 0; k < Bpp; ++k)
          row[i + k] = static_cast<std::uint8_t>(left[k] = (row[i + k] + ((left[k] + prior[i + k]) >> 1)) & 0xFF);
      return true;
    case 4:
      for (std::size_t i = 0; i < bytes; i += Bpp)
        for (int k = 0; k < Bpp; ++k) {
          const int up = prior[i + k];
          row[i + k] = static_cast<std::uint8_t>(left[k] = (row[i + k] + paeth(left[k], up, upperLeft[k])) & 0xFF);
          // Updated only after paeth() has used the old value: this pixel's upper neighbour is the
          // next pixel's upper left one.
          upperLeft[k] = up;
        }
      return true;
    default: return false;
  }
}

// Choosing the pixel size here, once a row, gives the inner loops a fixed count. kChannels yields
// 1 to 4 for the pictures that get this far, so the default is 4.
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes, int bpp) {
  switch (bpp) {
    case 1: return unfilterRow<1>(type, row, prior, bytes);
    case 2: return unfilterRow<2>(type, row, prior, bytes);
    case 3: return unfilterRow<3>(type, row, prior, bytes);
    default: return unfilterRow<4>(type, row, prior, bytes);
  }
}

}  // namespace

// --- chunks --------------------------------------------------------------------------------

bool decodePng(const std::uint8_t* data, std::size_t size, PixelOrder order, PngRows& rows, bool* opaque,
               std::string* error) {
  // 25 bytes are one whole IHDR chunk: 12 of framing and 13 of body. The test also keeps the first
  // `size - at` below from wrapping.
  if (!data || size < sizeof kSignature + 25 || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return fail(error, "not a PNG file");

  std::uint32_t width = 0, height = 0;
  // A colour of -1 means that no IHDR has been read yet; the byte from the file can't be negative.
  int depth = 0, colour = -1, interlace = 0;
  std::vector<std::uint8_t> palette;  // RGBA entries
  std::uint8_t key[6] = {};           // tRNS of grey or RGB pictures
  bool keyed = false;
  // These point into `data` and copy nothing, so the caller's bytes must stay in place during the
  // call.
  std::vector<const std::uint8_t*> parts;  // IDAT chunks, in order
  std::vector<std::uint32_t> partSizes;
  std::size_t compressed = 0;
  bool ended = false;
  for (std::size_t at = sizeof kSignature; !ended;) {
    // A chunk has 12 bytes besides its body: length, type and CRC. `at` never passes `size`, so
    // the subtraction can't wrap, and a file without IEND ends here once its bytes run out.
    if (size - at < 12) return fail(error, "the file ends inside a chunk");
    const std::uint32_t length = bigEndian32(data + at);
    const std::uint8_t* type = data + at + 4;
    // Compared by subtraction, because adding a length from the file to `at` could overflow a
    // 32-bit size_t.
    if (length > 0x7FFFFFFFu || size - at - 12 < length) return fail(error, "the file ends inside a chunk");
    const std::uint8_t* body = type + 4;
    // The type's four bytes come from the file: shown escaped, like every quote from outside.
    const std::string name(reinterpret_cast<const char*>(type), 4);
    // The CRC covers the type and the body but not the length field, hence length + 4 bytes from
    // `type`.
    if (libdeflate_crc32(0, type, length + 4) != bigEndian32(body + length))
      return fail(error, "damaged chunk '" + engine::printable(name) + "'");
    at += 12 + length;
    if (colour < 0 && name != "IHDR") return fail(error, "no IHDR chunk first");
    if (name == "IHDR") {
      if (length != 13 || colour >= 0) return fail(error, "damaged IHDR chunk");
      width = bigEndian32(body);
      height = bigEndian32(body + 4);
      depth = body[8];
      colour = body[9];
      interlace = body[12];
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return fail(error,
                    "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is out of range");
      // Computed in 64 bits and rounded up to whole MiB for the message: 5000 x 5000 takes
      // 100,000,000 bytes, shown as 96 MiB. Rounding down could report a picture just over the
      // limit as being exactly at it.
      if (const std::uint64_t bytes = std::uint64_t{width} * height * 4; bytes > kMaxDecodedBytes)
        return fail(error, "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                               " pixels would take " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                               " MiB, over the " + std::to_string(kMaxDecodedBytes >> 20) + " MiB a picture may take");
      if (body[10] != 0 || body[11] != 0 || interlace > 1)
        return fail(error, "unknown compression, filter or interlace");
    } else if (name == "PLTE") {
      if (length % 3 != 0 || length > 256 * 3) return fail(error, "damaged PLTE chunk");
      for (std::uint32_t i = 0; i < length; i += 3)
        palette.insert(palette.end(), {body[i], body[i + 1], body[i + 2], 0xFF});
    } else if (name == "tRNS") {
      // Alphas are given for the first entries and the others keep 0xFF: two bytes for a palette
      // of three leave the third entry opaque. Bytes beyond the palette are ignored.
      if (colour == 3) {
        for (std::uint32_t i = 0; i < length && 4 * i + 3 < palette.size(); ++i) palette[4 * i + 3] = body[i];
      } else if ((colour == 0 && length == 2) || (colour == 2 && length == 6)) {
        std::memcpy(key, body, length);
        keyed = true;
      }
    } else if (name == "IDAT") {
      // The IDAT bodies form one zlib stream cut at arbitrary places, so they are only collected
      // here and inflated together.
      parts.push_back(body);
      partSizes.push_back(length);
      compressed += length;
    } else if (name == "IEND") {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      // Bit 0x20 makes a letter lower case, and a lower-case first letter marks a chunk that a
      // reader may skip: gAMA is passed over, while an unknown upper-case type ends the decoding.
      return fail(error, "unknown critical chunk '" + engine::printable(name) + "'");
    }
  }
  if (parts.empty()) return fail(error, "no image data");

  // Indexed by colour type; 0 marks types 1 and 5, which don't exist. A palette picture has one
  // channel, its index.
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const bool fast = depth == 8 && interlace == 0 && colour >= 0 && colour <= 6 && kChannels[colour] > 0;
  if (!fast) {
    // An 8-bit picture of a valid colour type gets here only if it is interlaced.
    const bool known = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                       (colour == 3 && depth >= 1 && depth <= 8) ||
                       ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
    if (!known)
      return fail(error, "unknown colour type " + std::to_string(colour) + " at " + std::to_string(depth) + " bits");
    return decodeWithLibpng(data, size, order, rows, opaque, error);
  }
  if (colour == 3 && palette.empty()) return fail(error, "a palette picture without a palette");

  // --- rows: inflate the whole stream, then undo each row's filter in place --------------
  const int bpp = kChannels[colour];
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bpp;
  // Each row is preceded by its filter byte: 100 x 50 in RGB has rows of 300 bytes and inflates to
  // 301 * 50 = 15050.
  const std::size_t rawSize = (rowBytes + 1) * height;
  std::vector<std::uint8_t> joined, line;
  std::unique_ptr<RawBytes> rawBytes;
  try {
    rawBytes = std::make_unique<RawBytes>(rawSize);
    line.resize(static_cast<std::size_t>(width) * 4);
    // A single IDAT is inflated straight from the file's bytes; only several need joining.
    if (parts.size() > 1) {
      joined.reserve(compressed);
      for (std::size_t i = 0; i < parts.size(); ++i) joined.insert(joined.end(), parts[i], parts[i] + partSizes[i]);
    }
  } catch (const std::bad_alloc&) {
    return fail(error, "out of memory");
  }
  RawBytes& raw = *rawBytes;
  const std::uint8_t* stream = parts.size() > 1 ? joined.data() : parts[0];
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) return fail(error, "out of memory");
  std::size_t inflated = 0;
  // Given a place for the count, libdeflate accepts a stream that ends early, so the count is
  // compared too. Without that the tail of `raw`, which is never cleared, would be read as pixels.
  if (libdeflate_zlib_decompress(inflater.get(), stream, compressed, raw.data(), rawSize, &inflated) !=
          LIBDEFLATE_SUCCESS ||
      inflated != rawSize)
    return fail(error, "damaged image data");
  joined = {};
  if (!rows.begin(static_cast<int>(width), static_cast<int>(height), (colour == 0 || colour == 2) && !keyed))
    return fail(error, "the picture was refused");

  // --- pixels: each row's filter undone in place, then handed on as 4 bytes a pixel ---------
  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  // Red and blue trade places between the orders: 0 and 2 for RGBA, 2 and 0 for BGRA. Green stays
  // at 1 and alpha at 3.
  const int r = order == PixelOrder::Rgba ? 0 : 2, b = 2 - r;
  // Row y (filter undone) into `px` as 4 bytes a pixel; false on a colour outside the palette.
  auto convert = [&](std::uint32_t y, std::uint8_t* px) {
    const std::uint8_t* in = &raw[y * (rowBytes + 1) + 1];
    switch (colour) {
      case 0:  // grey
        for (std::uint32_t x = 0; x < width; ++x, px += 4) {
          px[0] = px[1] = px[2] = in[x];
          // The key is a 16-bit sample, high byte first. At 8 bits a pixel can match only if the
          // high byte is 0, so a key of 0x0180 makes nothing transparent.
          px[3] = keyed && key[0] == 0 && key[1] == in[x] ? 0 : 0xFF;
        }
        break;
      case 2:  // RGB
        for (std::uint32_t x = 0; x < width; ++x, px += 4) {
          const std::uint8_t* s = in + 3 * x;
          px[r] = s[0], px[1] = s[1], px[b] = s[2];
          px[3] =
              keyed && key[0] == 0 && key[2] == 0 && key[4] == 0 && key[1] == s[0] && key[3] == s[1] && key[5] == s[2]
                  ? 0
                  : 0xFF;
        }
        break;
      case 3:  // palette
        for (std::uint32_t x = 0; x < width; ++x, px += 4) {
          // palette.size() counts bytes, four an entry: with two entries, index 2 asks for byte 11
          // of 8 and is refused.
          if (4u * in[x] + 3 >= palette.size()) return false;
          const std::uint8_t* s = &palette[4u * in[x]];
          px[r] = s[0], px[1] = s[1], px[b] = s[2], px[3] = s[3];
        }
        break;
      case 4:  // grey and alpha
        for (std::uint32_t x = 0; x < width; ++x, px += 4) {
          px[0] = px[1] = px[2] = in[2 * x];
          px[3] = in[2 * x + 1];
        }
        break;
      default:  // RGBA
        if (order == PixelOrder::Rgba) {
          std::memcpy(px, in, rowBytes);
        } else {
          for (std::uint32_t x = 0; x < width; ++x, px += 4) {
            const std::uint8_t* s = in + 4 * x;
            px[0] = s[2], px[1] = s[1], px[2] = s[0], px[3] = s[3];
          }
        }
        break;
    }
    return true;
  };
  auto alphaOf = [width](const std::uint8_t* px) {
    std::uint8_t all = 0xFF;
    for (std::uint32_t x = 0; x < width; ++x) all &= px[4 * x + 3];
    return all;
  };
  // in[-1] is the row's filter byte, and the row above starts rowBytes + 1 earlier. Must run once
  // a row from the top down: the row above has to be finished, and a second pass would spoil the
  // bytes.
  auto unfilterRow = [&](std::uint32_t y) {
    std::uint8_t* in = &raw[y * (rowBytes + 1) + 1];
    return unfilter(in[-1], in, y > 0 ? in - (rowBytes + 1) : zeros.data(), rowBytes, bpp);
  };

  // Palette pictures are left out because convert() can fail on them, and allRows() has no way to
  // report that.
  if (colour != 3 && rows.wantsAllRows()) {
    // Every filter undone first (each row needs the one above), then the rows are there to
    // be taken in any order, by several threads at once.
    for (std::uint32_t y = 0; y < height; ++y)
      if (!unfilterRow(y)) return fail(error, "damaged image data (unknown row filter)");
    struct Source final : PngRowSource {
      std::function<void(int, std::uint8_t*)> take;
      std::function<std::uint8_t(const std::uint8_t*)> alpha;
      std::uint8_t row(int y, std::uint8_t* out) const override {
        take(y, out);
        return alpha(out);
      }
    } source;
    // The result can be dropped, since convert() returns false for palettes only. It reads shared
    // data and writes to `out` alone, so threads with buffers of their own don't disturb each
    // other.
    source.take = [&](int y, std::uint8_t* out) { convert(static_cast<std::uint32_t>(y), out); };
    source.alpha = alphaOf;
    const std::uint8_t alphas = rows.allRows(source);
    if (opaque) *opaque = alphas == 0xFF;
    return true;
  }

  std::uint8_t alphas = 0xFF;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!unfilterRow(y)) return fail(error, "damaged image data (unknown row filter)");
    if (!convert(y, line.data())) return fail(error, "damaged image data (colour outside the palette)");
    alphas &= alphaOf(line.data());
    // `line` is overwritten by the next row, so a receiver that keeps the pixels has to copy them
    // before it returns.
    rows.row(static_cast<int>(y), line.data());
  }
  if (opaque) *opaque = alphas == 0xFF;
  return true;
}

bool decodePng(const std::uint8_t* data, std::size_t size, PixelOrder order, PngImage& out, std::string* error) {
  // Gathers the rows into one PngImage: begin() sizes the buffer, and row() copies each row to its
  // offset.
  struct Whole final : PngRows {
    PngImage& image;
    explicit Whole(PngImage& i) : image(i) {}
    bool begin(int width, int height, bool) override {
      image.width = width;
      image.height = height;
      image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
      return true;
    }
    void row(int y, const std::uint8_t* pixels) override {
      std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width * 4], pixels,
                  static_cast<std::size_t>(image.width) * 4);
    }
  } whole(out);
  out = {};
  // begin() may throw when it sizes the pixels; that becomes an ordinary error with an empty
  // picture.
  try {
    return decodePng(data, size, order, whole, &out.opaque, error);
  } catch (const std::bad_alloc&) {
    out = {};
    return fail(error, "out of memory");
  }
}

// --- files ---------------------------------------------------------------------------------

bool loadPngFile(const std::string& path, PixelOrder order, PngRows& rows, bool* opaque, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail(error, "cannot open '" + path + "' [" + std::strerror(errno) + "]");
  std::vector<std::uint8_t> bytes;
  // The size is found by seeking to the end. An empty file, or one that can't be sought, leaves
  // `bytes` empty and is reported as unreadable below.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long length = std::ftell(file.get());
    if (length > 0) bytes.resize(static_cast<std::size_t>(length));
    std::rewind(file.get());
  }
  if (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return fail(error, "cannot read '" + path + "'");
  // Collected apart from `error`, so that the path can be put in front of the reason.
  std::string why;
  if (!decodePng(bytes.data(), bytes.size(), order, rows, opaque, &why))
    return fail(error, "cannot decode '" + path + "' [" + why + "]");
  return true;
}

}  // namespace platform
