#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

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
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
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

namespace {

bool isAxisAlignedRightTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  const int sameX = (a.position.x == b.position.x) + (b.position.x == c.position.x) + (a.position.x == c.position.x);
  const int sameY = (a.position.y == b.position.y) + (b.position.y == c.position.y) + (a.position.y == c.position.y);
  return sameX == 1 && sameY == 1;
}

bool insideTarget(const SDL_Vertex& v, float w, float h) {
  return v.position.x >= 0 && v.position.x <= w && v.position.y >= 0 && v.position.y <= h;
}

SDL_Vertex mix(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
  auto channel = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
  return {{a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t},
          {channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
           channel(a.color.a, b.color.a)},
          {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t, a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t}};
}

/// Clips a triangle to the target rect [0, w] x [0, h]; the result is a convex polygon.
std::vector<SDL_Vertex> clipTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, float w, float h) {
  std::vector<SDL_Vertex> poly{a, b, c}, next;
  // Signed distance inside each edge: x >= 0, x <= w, y >= 0, y <= h.
  const std::function<float(const SDL_Vertex&)> edges[4] = {
      [](const SDL_Vertex& v) { return v.position.x; }, [w](const SDL_Vertex& v) { return w - v.position.x; },
      [](const SDL_Vertex& v) { return v.position.y; }, [h](const SDL_Vertex& v) { return h - v.position.y; }};
  for (const auto& inside : edges) {
    next.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const SDL_Vertex& p = poly[i];
      const SDL_Vertex& q = poly[(i + 1) % poly.size()];
      const float dp = inside(p), dq = inside(q);
      if (dp >= 0) next.push_back(p);
      if ((dp >= 0) != (dq >= 0)) next.push_back(mix(p, q, dp / (dp - dq)));
    }
    poly.swap(next);
    if (poly.size() < 3) return {};
  }
  return poly;
}

}  // namespace

void SdlRenderDevice::prepareForSoftware(const engine::DrawList& list) {
  // Axis-aligned rectangles (two triangles sharing their top-left to bottom-right diagonal)
  // are blitted by SDL and clip safely; every other triangle reaching past the target's edge
  // is clipped here, because SDL 2.26's software triangle filler can crash on large
  // textured triangles that cross the edge.
  const engine::Vec2 size = outputSize();
  indices_.clear();
  ranges_.clear();
  for (const engine::DrawBatch& batch : list.batches) {
    const auto first = static_cast<std::uint32_t>(indices_.size());
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount,
                                                      static_cast<std::uint32_t>(list.indices.size()));
    for (std::uint32_t i = batch.firstIndex; i + 2 < end; i += 3) {
      const std::uint32_t* t = &list.indices[i];
      if (t[0] >= scratch_.size() || t[1] >= scratch_.size() || t[2] >= scratch_.size()) continue;
      const SDL_Vertex a = scratch_[t[0]], b = scratch_[t[1]], c = scratch_[t[2]];
      const bool inside = insideTarget(a, size.x, size.y) && insideTarget(b, size.x, size.y) && insideTarget(c, size.x, size.y);
      bool rectangle = false;
      if (!inside && isAxisAlignedRightTriangle(a, b, c) && i + 5 < end) {  // the first half of a rectangle?
        const std::uint32_t* u = &list.indices[i + 3];
        // As the draw list emits them: a fan from one corner, the shared edge a diagonal that
        // SDL takes for top-left to bottom-right, one colour (else SDL fills triangles).
        const bool sharesDiagonal = u[0] == t[0] && u[1] == t[2] && u[2] < scratch_.size();
        const bool downDiagonal = (a.position.x - c.position.x) * (a.position.y - c.position.y) > 0;
        auto sameColor = [&a](const SDL_Vertex& v) { return std::memcmp(&a.color, &v.color, sizeof(SDL_Color)) == 0; };
        if (sharesDiagonal && downDiagonal && sameColor(b) && sameColor(c) && sameColor(scratch_[u[2]]) &&
            isAxisAlignedRightTriangle(a, c, scratch_[u[2]])) {
          indices_.insert(indices_.end(), {t[0], t[1], t[2], u[0], u[1], u[2]});
          i += 3;
          rectangle = true;
        }
      }
      if (rectangle) continue;
      if (inside) {
        indices_.insert(indices_.end(), {t[0], t[1], t[2]});
        continue;
      }
      const std::vector<SDL_Vertex> poly = clipTriangle(a, b, c, size.x, size.y);
      const auto base = static_cast<std::uint32_t>(scratch_.size());
      scratch_.insert(scratch_.end(), poly.begin(), poly.end());
      for (std::uint32_t k = 1; k + 1 < poly.size(); ++k) indices_.insert(indices_.end(), {base, base + k, base + k + 1});
    }
    ranges_.push_back({batch.texture, first, static_cast<std::uint32_t>(indices_.size()) - first});
  }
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
  const std::vector<std::uint32_t>* indices = &list.indices;
  const std::vector<engine::DrawBatch>* batches = &list.batches;
  if (software_) {
    prepareForSoftware(list);
    indices = &indices_;
    batches = &ranges_;
  }
  const int vertexCount = static_cast<int>(scratch_.size());
  const auto* xy = reinterpret_cast<const float*>(&scratch_[0].position);
  const auto* color = &scratch_[0].color;
  const auto* uv = reinterpret_cast<const float*>(&scratch_[0].tex_coord);
  for (const engine::DrawBatch& batch : *batches) {
    if (batch.indexCount == 0 || batch.firstIndex + batch.indexCount > indices->size()) continue;
    SDL_Texture* texture = nullptr;
    if (batch.texture != 0) {
      auto it = textures_.find(batch.texture);
      if (it == textures_.end()) continue;  // destroyed since the list was built
      texture = this->texture(it->second);
      if (!texture) continue;
    }
    SDL_RenderGeometryRaw(r, texture, xy, sizeof(SDL_Vertex), color, sizeof(SDL_Vertex), uv, sizeof(SDL_Vertex),
                          vertexCount, &(*indices)[batch.firstIndex], static_cast<int>(batch.indexCount), 4);
  }
}

void SdlRenderDevice::draw(const engine::DrawList& list, engine::Color clear) {
  submit(list, clear);
  SDL_RenderPresent(renderer_.get());
  // Kept for reading back a window's frame (a headless surface keeps its pixels).
  if (!isHeadless() && &list != &lastList_) lastList_ = list;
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
    // One pixel format for every texture: SDL's software triangle filler crashes on 24-bit
    // sources (opaque PNGs load as RGB24).
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
      SdlSurfacePtr converted(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
      if (!converted) {
        logError("cannot convert '" + entry.filePath + "' to RGBA", error);
        return nullptr;
      }
      surface = std::move(converted);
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

namespace {

/// The size from a PNG's header; false when the file is missing or is not a PNG.
bool readPngSize(const std::string& path, int& width, int& height) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[24];
  const bool complete = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!complete || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  auto bigEndian = [&head](int at) {
    return static_cast<long>(head[at]) << 24 | static_cast<long>(head[at + 1]) << 16 | head[at + 2] << 8 | head[at + 3];
  };
  const long w = bigEndian(16), h = bigEndian(20);
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

SDL_Texture* SdlRenderDevice::texture(TextureEntry& entry) {
  if (!entry.texture && !entry.failed) {
    entry.texture = makeTexture(entry, nullptr);
    entry.failed = !entry.texture;  // logged once; the texture draws nothing from now on
  }
  return entry.texture.get();
}

engine::TextureId SdlRenderDevice::loadTexture(const std::string& filePath, int* width, int* height,
                                               std::string* error) {
  TextureEntry entry;
  entry.filePath = filePath;
  // A PNG's pixels are decoded when it is first drawn: a scene set-up loads many sprites that
  // the first frames never show, and decoding is most of a cold start.
  if (!readPngSize(filePath, entry.width, entry.height)) {
    entry.texture = makeTexture(entry, error);
    if (!entry.texture) return 0;
    SDL_QueryTexture(entry.texture.get(), nullptr, nullptr, &entry.width, &entry.height);
  }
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
  entry.failed = false;
  // A texture made from a surface is static; a new one is simpler than a streaming variant.
  if (SdlTexturePtr fresh = makeTexture(entry, nullptr)) entry.texture = std::move(fresh);
}

void SdlRenderDevice::destroyTexture(engine::TextureId texture) { textures_.erase(texture); }

void SdlRenderDevice::recreateTextures() {
  for (auto& [id, entry] : textures_) {
    // Made again when next drawn; a file that failed before is not read again.
    entry.texture.reset();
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
  // The encoder does not check its writes; closing the file does (a full disk shows there).
  SDL_RWops* file = surface ? SDL_RWFromFile(path.c_str(), "wb") : nullptr;
  const bool saved = file && IMG_SavePNG_RW(surface.get(), file, 0) == 0;
  const bool closed = file && SDL_RWclose(file) == 0;
  if (!saved || !closed) {
    // Reported by the caller, which knows what the picture was for.
    if (error) *error = "cannot write '" + path + "' [" + SDL_GetError() + "]";
    return false;
  }
  return true;
}

}  // namespace platform
