#pragma once
// Read-back: the pixels of a drawn frame, and pixels as a PNG file.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace platform {

/// Reads `pixelRect` (origin bottom-left) of what `renderer` holds on an output of `size`
/// pixels: RGBA, rows top to bottom, opaque, transparent black outside the output.
/// `beforeReading` runs first when anything is to be read. False (logged) when there is no
/// renderer or SDL cannot read.
bool readBack(SDL_Renderer* renderer, engine::Vec2 size, engine::Rect pixelRect, std::vector<std::uint8_t>& rgba,
              const std::function<void()>& beforeReading);

/// Writes `width` x `height` RGBA pixels as a PNG; false and `error` naming the file.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string* error);

}  // namespace platform
