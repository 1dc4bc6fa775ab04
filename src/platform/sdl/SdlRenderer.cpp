#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"

namespace platform {
namespace {

Uint8 toByte(float channel) { return static_cast<Uint8>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

void logError(std::string_view what, std::string* error) {
  const std::string line = std::string(what) + " [" + SDL_GetError() + "]";
  if (error) *error = line;
  engine::log::write("Render", line);
}

}  // namespace

SdlRenderDevice::SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface)
    : surface_(std::move(surface)), renderer_(std::move(renderer)) {
  SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
}

SdlRenderDevice::~SdlRenderDevice() = default;

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createForWindow(SDL_Window* window, bool vsync, std::string* error) {
  const Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SdlRendererPtr renderer(SDL_CreateRenderer(window, -1, flags));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, 0));  // any renderer, software included
  if (!renderer) {
    logError("cannot create a renderer for the window", error);
    return nullptr;
  }
  return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(std::move(renderer), nullptr));
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createHeadless(int width, int height, std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "headless screen size must be positive, got " + std::to_string(width) + "x" + std::to_string(height);
    return nullptr;
  }
  SdlSurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    logError("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " surface", error);
    return nullptr;
  }
  SdlRendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
  if (!renderer) {
    logError("cannot create the software renderer", error);
    return nullptr;
  }
  return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(std::move(renderer), std::move(surface)));
}

engine::Vec2 SdlRenderDevice::outputSize() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) return {};
  return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlRenderDevice::submit(const engine::DrawList& list, engine::Color clear) {
  SDL_Renderer* r = renderer_.get();
  SDL_SetRenderDrawColor(r, toByte(clear.r), toByte(clear.g), toByte(clear.b), toByte(clear.a));
  SDL_RenderClear(r);
  if (list.vertices.empty()) return;

  // Engine y grows upwards from the bottom; SDL's grows downwards from the top.
  const float height = outputSize().y;
  scratch_.resize(list.vertices.size());
  for (std::size_t i = 0; i < list.vertices.size(); ++i) {
    const engine::Vertex& v = list.vertices[i];
    scratch_[i] = SDL_Vertex{{v.position.x, height - v.position.y},
                             {toByte(v.color.r), toByte(v.color.g), toByte(v.color.b), toByte(v.color.a)},
                             {v.uv.x, v.uv.y}};
  }
  const int vertexCount = static_cast<int>(scratch_.size());
  const auto* xy = reinterpret_cast<const float*>(&scratch_[0].position);
  const auto* color = &scratch_[0].color;
  const auto* uv = reinterpret_cast<const float*>(&scratch_[0].tex_coord);
  for (const engine::DrawBatch& batch : list.batches) {
    if (batch.indexCount == 0 || batch.firstIndex + batch.indexCount > list.indices.size()) continue;
    SDL_Texture* texture = nullptr;
    if (batch.texture != 0) {
      auto it = textures_.find(batch.texture);
      if (it == textures_.end() || !it->second.texture) continue;  // destroyed since the list was built
      texture = it->second.texture.get();
    }
    SDL_RenderGeometryRaw(r, texture, xy, sizeof(SDL_Vertex), color, sizeof(SDL_Vertex), uv, sizeof(SDL_Vertex),
                          vertexCount, &list.indices[batch.firstIndex], static_cast<int>(batch.indexCount), 4);
  }
}

void SdlRenderDevice::draw(const engine::DrawList& list, engine::Color clear) {
  submit(list, clear);
  SDL_RenderPresent(renderer_.get());
  if (&list != &lastList_) lastList_ = list;
  lastClear_ = clear;
}

bool SdlRenderDevice::readPixels(engine::Rect pixelRect, std::vector<std::uint8_t>& rgba) {
  const int x = static_cast<int>(std::floor(pixelRect.x));
  const int y = static_cast<int>(std::floor(pixelRect.y));
  const int w = std::max(0, static_cast<int>(pixelRect.w));
  const int h = std::max(0, static_cast<int>(pixelRect.h));
  rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  if (w == 0 || h == 0) return true;

  const engine::Vec2 out = outputSize();
  const int outW = static_cast<int>(out.x), outH = static_cast<int>(out.y);
  const int x0 = std::max(x, 0), x1 = std::min(x + w, outW);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, outH);
  if (x0 >= x1 || y0 >= y1) return true;  // wholly outside: transparent black

  // A window's back buffer is undefined after presenting, so draw the last frame again.
  // The software renderer's surface still holds it.
  if (!isHeadless()) submit(lastList_, lastClear_);
  const int readW = x1 - x0, readH = y1 - y0;
  std::vector<std::uint8_t> part(static_cast<std::size_t>(readW) * readH * 4);
  const SDL_Rect area{x0, outH - y1, readW, readH};
  if (SDL_RenderReadPixels(renderer_.get(), &area, SDL_PIXELFORMAT_RGBA32, part.data(), readW * 4) != 0) {
    logError("cannot read back the frame", nullptr);
    return false;
  }
  // A screen is opaque: blending leaves the target's alpha a little short of 255 in places.
  for (std::size_t i = 3; i < part.size(); i += 4) part[i] = 255;
  // Rows top to bottom: the request's top row is y + h - 1.
  for (int row = 0; row < readH; ++row) {
    const int destRow = (y + h) - (y1 - row);
    std::memcpy(&rgba[(static_cast<std::size_t>(destRow) * w + (x0 - x)) * 4], &part[static_cast<std::size_t>(row) * readW * 4],
                static_cast<std::size_t>(readW) * 4);
  }
  return true;
}

SdlTexturePtr SdlRenderDevice::makeTexture(const TextureEntry& entry, std::string* error) {
  SdlSurfacePtr surface;
  if (!entry.filePath.empty()) {
    surface.reset(IMG_Load(entry.filePath.c_str()));
    if (!surface) {
      const std::string line = "cannot load '" + entry.filePath + "' [" + IMG_GetError() + "]";
      if (error) *error = line;
      engine::log::write("Render", line);
      return nullptr;
    }
  } else {
    surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(entry.pixels.data()), entry.width,
                                                     entry.height, 32, entry.width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
      logError("cannot wrap " + std::to_string(entry.width) + "x" + std::to_string(entry.height) + " pixels", error);
      return nullptr;
    }
  }
  SdlTexturePtr texture(SDL_CreateTextureFromSurface(renderer_.get(), surface.get()));
  if (!texture) {
    logError("cannot create a texture for '" + (entry.filePath.empty() ? std::string("pixels") : entry.filePath) + "'",
             error);
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
  return texture;
}

engine::TextureId SdlRenderDevice::loadTexture(const std::string& filePath, int* width, int* height,
                                               std::string* error) {
  TextureEntry entry;
  entry.filePath = filePath;
  entry.texture = makeTexture(entry, error);
  if (!entry.texture) return 0;
  SDL_QueryTexture(entry.texture.get(), nullptr, nullptr, &entry.width, &entry.height);
  if (width) *width = entry.width;
  if (height) *height = entry.height;
  const engine::TextureId id = nextTexture_++;
  textures_.emplace(id, std::move(entry));
  return id;
}

engine::TextureId SdlRenderDevice::createTexture(int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0) {
    engine::log::write("Render", "refusing a texture of " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
  }
  TextureEntry entry;
  entry.width = width;
  entry.height = height;
  if (rgba) entry.pixels.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
  else entry.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  entry.texture = makeTexture(entry, nullptr);
  if (!entry.texture) return 0;
  const engine::TextureId id = nextTexture_++;
  textures_.emplace(id, std::move(entry));
  return id;
}

void SdlRenderDevice::updateTexture(engine::TextureId texture, const std::uint8_t* rgba) {
  auto it = textures_.find(texture);
  if (it == textures_.end() || !rgba) return;
  TextureEntry& entry = it->second;
  if (!entry.filePath.empty()) {  // from now on the kept pixels are the source
    entry.filePath.clear();
  }
  entry.pixels.assign(rgba, rgba + static_cast<std::size_t>(entry.width) * entry.height * 4);
  // A texture made from a surface is static; a new one is simpler than a streaming variant.
  if (SdlTexturePtr fresh = makeTexture(entry, nullptr)) entry.texture = std::move(fresh);
}

void SdlRenderDevice::destroyTexture(engine::TextureId texture) { textures_.erase(texture); }

void SdlRenderDevice::recreateTextures() {
  for (auto& [id, entry] : textures_) {
    entry.texture.reset();
    entry.texture = makeTexture(entry, nullptr);
  }
}

bool SdlRenderDevice::savePng(const std::string& path, std::string* error) {
  const engine::Vec2 size = outputSize();
  std::vector<std::uint8_t> rgba;
  if (!readPixels({0, 0, size.x, size.y}, rgba)) {
    if (error) *error = "cannot read back the frame for '" + path + "'";
    return false;
  }
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  SdlSurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32));
  if (!surface || IMG_SavePNG(surface.get(), path.c_str()) != 0) {
    const std::string line = "cannot write '" + path + "' [" + IMG_GetError() + "]";
    if (error) *error = line;
    engine::log::write("Render", line);
    return false;
  }
  return true;
}

}  // namespace platform
