/*
 * Turns RGBA8 pixels into PNG bytes in memory through libpng's row writer, and PNG bytes back into
 * pixels by handing them to the decoder of PngDecoder.h. While encoding, libpng calls onWrite with
 * pieces of output and onError on failure; both find the same WriteState, which lives in
 * encodePng's frame. An error jumps back to the setjmp there, which frees the writer and empties
 * the output.
 */
#include "platform/image/PngCodec.h"

#include <png.h>

#include "platform/image/PngDecoder.h"

#include <csetjmp>
#include <new>

namespace platform {

namespace {

constexpr int kCompressionLevel = 1;
constexpr int kRowFilters = PNG_FILTER_NONE;

struct WriteState {
  std::vector<std::uint8_t>* out;
  std::string message;
};

// libpng requires that this handler does not return, so it jumps to encodePng's setjmp. The text
// is copied first, as the pointer may not outlive the jump.
void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  if (state) state->message = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    state->out->insert(state->out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    grown = false;  // no exception may cross libpng's C frames
  }
  // Raised after the catch block has ended: png_error leaves by longjmp, which must not jump out
  // of a handler whose exception is still alive.
  if (!grown) png_error(png, "out of memory");
}

}  // namespace

bool PngCodec::encodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png,
                         std::string* error) {
  png.clear();
  if (width <= 0 || height <= 0 || !rgba) {
    if (error) *error = "no pixels to encode";
    return false;
  }
  WriteState state{&png, {}};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    if (error) *error = "libpng: out of memory";
    return false;
  }
  // Nothing with a destructor lives in this frame past this point: libpng leaves by longjmp.
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    png.clear();
    if (error) *error = "libpng: " + state.message;
    return false;
  }
  png_set_write_fn(writer, &state, onWrite, nullptr);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(writer, kCompressionLevel);
  png_set_filter(writer, PNG_FILTER_TYPE_BASE, kRowFilters);
  png_write_info(writer, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) png_write_row(writer, rgba + stride * static_cast<std::size_t>(y));
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

// The size and the pixels are written only on success; after a failure the caller's variables keep
// their old values.
bool PngCodec::decodePng(const std::uint8_t* data, std::size_t size, int* width, int* height,
                         std::vector<std::uint8_t>& rgba, std::string* error) {
  PngImage image;
  if (!platform::decodePng(data, size, PixelOrder::Rgba, image, error)) return false;
  *width = image.width;
  *height = image.height;
  rgba = std::move(image.pixels);
  return true;
}

}  // namespace platform
