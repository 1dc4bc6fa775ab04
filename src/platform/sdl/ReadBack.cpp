#include "platform/sdl/ReadBack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "platform/image/PngCodec.h"

namespace platform {

bool readBack(SDL_Renderer* renderer, engine::Vec2 size, engine::Rect pixelRect, std::vector<std::uint8_t>& rgba,
              const std::function<void()>& beforeReading) {
  const int x = static_cast<int>(std::floor(pixelRect.x));
  const int y = static_cast<int>(std::floor(pixelRect.y));
  const int w = std::max(0, static_cast<int>(pixelRect.w));
  const int h = std::max(0, static_cast<int>(pixelRect.h));
  rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  if (w == 0 || h == 0) return true;
  if (!renderer) return false;  // nothing drawn yet

  const int outW = static_cast<int>(size.x), outH = static_cast<int>(size.y);
  const int x0 = std::max(x, 0), x1 = std::min(x + w, outW);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, outH);
  if (x0 >= x1 || y0 >= y1) return true;  // wholly outside: transparent black

  if (beforeReading) beforeReading();
  const int readW = x1 - x0, readH = y1 - y0;
  std::vector<std::uint8_t> part(static_cast<std::size_t>(readW) * readH * 4);
  const SDL_Rect area{x0, outH - y1, readW, readH};
  if (SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_RGBA32, part.data(), readW * 4) != 0) {
    engine::log::write("Render", std::string("cannot read back the frame [") + SDL_GetError() + "]");
    return false;
  }
  // A screen is opaque: blending leaves the target's alpha a little short of 255 in places.
  for (std::size_t i = 3; i < part.size(); i += 4) part[i] = 255;
  // Rows top to bottom: the request's top row is y + h - 1.
  for (int row = 0; row < readH; ++row) {
    const int destRow = (y + h) - (y1 - row);
    std::memcpy(&rgba[(static_cast<std::size_t>(destRow) * w + (x0 - x)) * 4],
                &part[static_cast<std::size_t>(row) * readW * 4], static_cast<std::size_t>(readW) * 4);
  }
  return true;
}

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string* error) {
  std::vector<std::uint8_t> png;
  std::string why;
  if (!PngCodec().encodePng(width, height, rgba, png, &why)) {
    if (error) *error = "cannot write '" + path + "' [" + why + "]";
    return false;
  }
  // Closing the file checks the writes (a full disk shows there).
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  const bool closed = file && std::fclose(file) == 0;
  if (!written || !closed) {
    // Reported by the caller, which knows what the picture was for.
    if (error) *error = "cannot write '" + path + "' [" + std::strerror(errno) + "]";
    return false;
  }
  return true;
}

}  // namespace platform
