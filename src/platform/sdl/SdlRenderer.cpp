#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <functional>

#include "engine/Log.h"
#include "platform/common/WorkQueue.h"
#include "platform/image/PngDecoder.h"

namespace platform {
namespace {

Uint8 toByte(float channel) { return static_cast<Uint8>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

void logError(std::string_view what, std::string* error) {
  const std::string line = std::string(what) + " [" + SDL_GetError() + "]";
  if (error) *error = line;
  engine::log::write("Render", line);
}

}  // namespace

namespace {

/// A 32-bit format with alpha in the channel order of `native`, so that copies need no swizzle.
Uint32 withAlpha(Uint32 native) {
  switch (native) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
      return SDL_PIXELFORMAT_ARGB8888;
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
      return SDL_PIXELFORMAT_ABGR8888;
    default:
      return SDL_PIXELFORMAT_RGBA32;
  }
}

}  // namespace

SdlRenderDevice::SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface)
    : surface_(std::move(surface)), renderer_(std::move(renderer)) {
  SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // The software renderer blits straight into its target: textures in the target's own
    // channel order copy without conversion. A GPU renderer lists its best format first.
    Uint32 native = info.num_texture_formats > 0 ? info.texture_formats[0] : Uint32{SDL_PIXELFORMAT_RGBA32};
    SDL_Window* window = SDL_RenderGetWindow(renderer_.get());
    if (software_ && surface_) native = surface_->format->format;
    else if (software_ && window) native = SDL_GetWindowPixelFormat(window);
    textureFormat_ = withAlpha(native);
    if (info.max_texture_width > 0 && info.max_texture_height > 0)
      maxTextureSide_ = std::min(info.max_texture_width, info.max_texture_height);
  }
}

SdlRenderDevice::~SdlRenderDevice() = default;

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createForWindow(SDL_Window* window, bool vsync, std::string* error) {
  const Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SdlRendererPtr renderer(SDL_CreateRenderer(window, -1, flags));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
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

// --- frame analysis ------------------------------------------------------------------------

namespace {

// A wanted size that has held this many drawn frames is worth a texture of its own; a short
// animation (a press, a pull) is drawn from the texture there is.
constexpr int kSettleFrames = 20;
// Drawn this much larger than its texture, a picture turns soft: it is remade at once.
constexpr float kMaxMagnification = 1.1f;

/// How a triangle maps its texture onto the screen: P = origin + u * du + v * dv, with u and v
/// the normalised texture coordinates. |du| and |dv| are the texture's drawn width and height.
struct Mapping {
  engine::Vec2 origin, du, dv;
};

std::optional<Mapping> mappingOf(const engine::Vertex& a, const engine::Vertex& b, const engine::Vertex& c) {
  const engine::Vec2 e1 = b.position - a.position, e2 = c.position - a.position;
  const engine::Vec2 f1 = b.uv - a.uv, f2 = c.uv - a.uv;
  const float det = f1.x * f2.y - f2.x * f1.y;
  if (std::fabs(det) < 1e-9f) return std::nullopt;  // no area in the texture
  Mapping m;
  m.du = (e1 * f2.y - e2 * f1.y) * (1.0f / det);
  m.dv = (e2 * f1.x - e1 * f2.x) * (1.0f / det);
  m.origin = a.position - m.du * a.uv.x - m.dv * a.uv.y;
  return m;
}

float length(engine::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }
bool whole(float v) { return near(v, std::round(v), 0.01f); }

/// The texture's axes lie along the screen's: not turned, not in perspective.
bool isUpright(const Mapping& m) { return near(m.du.y, 0, 1e-3f) && near(m.dv.x, 0, 1e-3f); }

/// Texels land on pixels one to one: upright, unscaled and on the pixel grid.
bool isOneToOne(const Mapping& m, int width, int height) {
  return isUpright(m) && near(std::fabs(m.du.x), static_cast<float>(width), 0.01f) &&
         near(std::fabs(m.dv.y), static_cast<float>(height), 0.01f) && whole(m.origin.x) && whole(m.origin.y);
}

bool fullAlpha(const engine::Vertex& v) { return toByte(v.color.a) == 255; }

}  // namespace

void SdlRenderDevice::prepareTextures(const engine::DrawList& list) {
  // Copies made at a new size go in as soon as they are ready.
  for (auto& [id, entry] : textures_) {
    if (!entry.remaking.valid() || entry.remaking.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
    Picture picture = entry.remaking.get();
    if (picture.error.empty()) install(entry, std::move(picture), entry.remakeWidth, entry.remakeHeight);
  }

  std::vector<TextureEntry*> drawn;
  for (const engine::DrawBatch& batch : list.batches) {
    if (batch.texture == 0) continue;
    const auto it = textures_.find(batch.texture);
    if (it == textures_.end() || it->second.failed) continue;
    TextureEntry& entry = it->second;
    if (std::find(drawn.begin(), drawn.end(), &entry) == drawn.end()) {
      entry.drawnWidth = entry.drawnHeight = 0;
      entry.drawnUpright = true;
      drawn.push_back(&entry);
    }
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, list.indices.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end; i += 3) {
      const std::uint32_t* t = &list.indices[i];
      if (std::max({t[0], t[1], t[2]}) >= list.vertices.size()) continue;
      if (const auto m = mappingOf(list.vertices[t[0]], list.vertices[t[1]], list.vertices[t[2]])) {
        entry.drawnWidth = std::max(entry.drawnWidth, length(m->du));
        entry.drawnHeight = std::max(entry.drawnHeight, length(m->dv));
        entry.drawnUpright = entry.drawnUpright && isUpright(*m);
      }
    }
  }

  // The size each is wanted at: as drawn. Drawn upright and larger than its source, it is
  // interpolated once, up to the screen's size; turned or in perspective it keeps its source
  // size at most (its triangles are drawn at many scales).
  const engine::Vec2 screen = outputSize();
  const int screenSide = std::min(static_cast<int>(std::max(screen.x, screen.y)), maxTextureSide_);
  struct Making {
    TextureEntry* entry;
    int width, height;
    std::future<Picture> picture;
  };
  std::vector<Making> missing;
  for (TextureEntry* entry : drawn) {
    // Drawn without area (every triangle degenerate): the whole picture.
    auto wanted = [&](float drawn, int source) {
      const int most = std::min(entry->drawnUpright ? std::max(source, screenSide) : source, maxTextureSide_);
      return std::clamp(drawn > 0 ? static_cast<int>(std::lround(drawn)) : source, 1, most);
    };
    const int w = wanted(entry->drawnWidth, entry->width), h = wanted(entry->drawnHeight, entry->height);
    if (!entry->texture) {
      auto job = [file = entry->filePath, pixels = entry->pixels, sw = entry->width, sh = entry->height, w, h,
                  format = textureFormat_] { return makePicture(file, pixels, sw, sh, w, h, format); };
      missing.push_back({entry, w, h, WorkQueue::shared().submit(std::move(job), /*urgent=*/true)});
      continue;
    }
    if (w == entry->wantedWidth && h == entry->wantedHeight) {
      ++entry->steadyFrames;
    } else {
      entry->wantedWidth = w;
      entry->wantedHeight = h;
      entry->steadyFrames = 0;
    }
    if (entry->remaking.valid() || (w == entry->madeWidth && h == entry->madeHeight)) continue;
    const bool soft = static_cast<float>(w) > entry->madeWidth * kMaxMagnification ||
                      static_cast<float>(h) > entry->madeHeight * kMaxMagnification;
    if (!soft && entry->steadyFrames < kSettleFrames) continue;
    entry->remakeWidth = w;
    entry->remakeHeight = h;
    entry->remaking = WorkQueue::shared().submit(
        [file = entry->filePath, pixels = entry->pixels, sw = entry->width, sh = entry->height, w, h,
         format = textureFormat_] { return makePicture(file, pixels, sw, sh, w, h, format); });
  }
  // Pictures never drawn before are needed now: they were decoded side by side.
  for (Making& m : missing) install(*m.entry, m.picture.get(), m.width, m.height);

  // Textures drawn only one to one are sampled without filtering: the same pixels, for less
  // work on a GPU (a software renderer copies them either way).
  for (TextureEntry* entry : drawn) entry->drawnOneToOne = entry->texture != nullptr;
  for (const engine::DrawBatch& batch : list.batches) {
    const auto it = textures_.find(batch.texture);
    if (batch.texture == 0 || it == textures_.end() || !it->second.texture) continue;
    TextureEntry& entry = it->second;
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, list.indices.size());
    for (std::uint32_t i = batch.firstIndex; entry.drawnOneToOne && i + 2 < end; i += 3) {
      const std::uint32_t* t = &list.indices[i];
      if (std::max({t[0], t[1], t[2]}) >= list.vertices.size()) continue;
      const auto m = mappingOf(list.vertices[t[0]], list.vertices[t[1]], list.vertices[t[2]]);
      entry.drawnOneToOne = m && isOneToOne(*m, entry.madeWidth, entry.madeHeight);
    }
  }
  for (TextureEntry* entry : drawn)
    if (entry->texture)
      SDL_SetTextureScaleMode(entry->texture.get(), entry->drawnOneToOne ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

std::optional<engine::Color> SdlRenderDevice::planFrame(const engine::DrawList& list, engine::Color clear) {
  const engine::Vec2 size = outputSize();
  const auto& v = list.vertices;
  const auto& idx = list.indices;
  auto entryOf = [this](engine::TextureId id) -> TextureEntry* {
    if (id == 0) return nullptr;
    const auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
  };
  auto vertexAt = [&](std::uint32_t i) -> const engine::Vertex* { return i < v.size() ? &v[i] : nullptr; };

  // The last rectangle that hides the whole screen: two triangles on its corners, split along
  // a diagonal, opaque. Nothing drawn before it shows.
  auto covers = [&](std::uint32_t i, const TextureEntry* entry) {
    const engine::Vertex* q[6];
    for (int k = 0; k < 6; ++k)
      if (!(q[k] = vertexAt(idx[i + k])) || !fullAlpha(*q[k])) return false;
    if (entry && !entry->opaque) return false;
    float x0 = q[0]->position.x, x1 = x0, y0 = q[0]->position.y, y1 = y0;
    for (const engine::Vertex* p : q) {
      x0 = std::min(x0, p->position.x), x1 = std::max(x1, p->position.x);
      y0 = std::min(y0, p->position.y), y1 = std::max(y1, p->position.y);
    }
    if (x0 > 0 || y0 > 0 || x1 < size.x || y1 < size.y) return false;
    auto corner = [&](const engine::Vertex* p) {
      const bool left = p->position.x == x0, right = p->position.x == x1;
      const bool bottom = p->position.y == y0, top = p->position.y == y1;
      return (left || right) && (bottom || top) ? (right ? 1 : 0) + (top ? 2 : 0) : -1;
    };
    int first[3], second[3];
    for (int k = 0; k < 3; ++k)
      if ((first[k] = corner(q[k])) < 0 || (second[k] = corner(q[k + 3])) < 0) return false;
    // Each triangle has three different corners; they share two opposite ones (a diagonal).
    int shared = 0, sharedMask = 0, mask1 = 0, mask2 = 0;
    for (int k = 0; k < 3; ++k) mask1 |= 1 << first[k], mask2 |= 1 << second[k];
    for (int c = 0; c < 4; ++c)
      if ((mask1 & mask2) >> c & 1) ++shared, sharedMask |= 1 << c;
    const bool diagonal = sharedMask == 0b1001 || sharedMask == 0b0110;
    return std::popcount(static_cast<unsigned>(mask1)) == 3 && std::popcount(static_cast<unsigned>(mask2)) == 3 &&
           shared == 2 && diagonal;
  };
  std::size_t coverBatch = 0;
  std::uint32_t coverIndex = 0;
  std::optional<engine::Color> clearWith = clear;
  bool colourCover = false;
  for (std::size_t b = 0; b < list.batches.size(); ++b) {
    const engine::DrawBatch& batch = list.batches[b];
    const TextureEntry* entry = entryOf(batch.texture);
    if (batch.texture != 0 && (!entry || !entry->texture)) continue;  // draws nothing
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = batch.firstIndex; i + 5 < end; i += 3) {
      if (!covers(i, entry)) continue;
      coverBatch = b;
      coverIndex = i;
      const engine::Color c = v[idx[i]].color;
      colourCover = !entry;
      for (int k = 1; k < 6 && colourCover; ++k) colourCover = v[idx[i + k]].color == c;
      clearWith = colourCover ? std::optional<engine::Color>(c) : std::nullopt;
    }
  }
  if (colourCover) coverIndex += 6;  // the clear draws it

  // From the cover on: runs of triangles of one texture and one blend mode.
  plan_.clear();
  for (std::size_t b = coverBatch; b < list.batches.size(); ++b) {
    const engine::DrawBatch& batch = list.batches[b];
    TextureEntry* entry = entryOf(batch.texture);
    if (batch.texture != 0 && (!entry || !entry->texture)) continue;
    const std::uint32_t begin = b == coverBatch ? std::max(coverIndex, batch.firstIndex) : batch.firstIndex;
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = begin; i + 2 < end; i += 3) {
      const engine::Vertex *a = vertexAt(idx[i]), *bv = vertexAt(idx[i + 1]), *c = vertexAt(idx[i + 2]);
      if (!a || !bv || !c) continue;
      const bool blend = !(fullAlpha(*a) && fullAlpha(*bv) && fullAlpha(*c) && (!entry || entry->opaque));
      if (!plan_.empty() && plan_.back().entry == entry && plan_.back().blend == blend &&
          plan_.back().firstIndex + plan_.back().indexCount == i) {
        plan_.back().indexCount += 3;
      } else {
        plan_.push_back({entry, i, 3, blend});
      }
    }
  }
  return clearWith;
}

void SdlRenderDevice::prepareForSoftware(const engine::DrawList& list) {
  // Axis-aligned rectangles (two triangles sharing their top-left to bottom-right diagonal)
  // are blitted by SDL and clip safely; every other triangle reaching past the target's edge
  // is clipped here, because SDL 2.26's software triangle filler can crash on large
  // textured triangles that cross the edge.
  const engine::Vec2 size = outputSize();
  indices_.clear();
  ranges_.clear();
  for (const Range& range : plan_) {
    const auto first = static_cast<std::uint32_t>(indices_.size());
    const std::uint32_t end = range.firstIndex + range.indexCount;
    for (std::uint32_t i = range.firstIndex; i + 2 < end; i += 3) {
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
    ranges_.push_back({range.entry, first, static_cast<std::uint32_t>(indices_.size()) - first, range.blend});
  }
}

void SdlRenderDevice::submit(const engine::DrawList& list, engine::Color clear) {
  SDL_Renderer* r = renderer_.get();
  prepareTextures(list);
  if (const std::optional<engine::Color> background = planFrame(list, clear)) {
    SDL_SetRenderDrawColor(r, toByte(background->r), toByte(background->g), toByte(background->b), toByte(background->a));
    SDL_RenderClear(r);
  }
  if (plan_.empty()) return;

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
  const std::vector<Range>* ranges = &plan_;
  if (software_) {
    prepareForSoftware(list);
    indices = &indices_;
    ranges = &ranges_;
  }
  const int vertexCount = static_cast<int>(scratch_.size());
  const auto* xy = reinterpret_cast<const float*>(&scratch_[0].position);
  const auto* color = &scratch_[0].color;
  const auto* uv = reinterpret_cast<const float*>(&scratch_[0].tex_coord);
  for (const Range& range : *ranges) {
    if (range.indexCount == 0) continue;
    const SDL_BlendMode mode = range.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    SDL_Texture* texture = range.entry ? range.entry->texture.get() : nullptr;
    if (texture) SDL_SetTextureBlendMode(texture, mode);
    else SDL_SetRenderDrawBlendMode(r, mode);
    SDL_RenderGeometryRaw(r, texture, xy, sizeof(SDL_Vertex), color, sizeof(SDL_Vertex), uv, sizeof(SDL_Vertex),
                          vertexCount, &(*indices)[range.firstIndex], static_cast<int>(range.indexCount), 4);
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

// --- textures ------------------------------------------------------------------------------

namespace {

/// Takes a PNG's rows straight into a texture's surface, through a scaler when the texture is
/// made at another size: the picture is never whole at its file's size.
class SurfaceRows final : public PngRows {
 public:
  SurfaceRows(int width, int height, Uint32 format) : width_(width), height_(height), format_(format) {}
  bool begin(int width, int height, bool opaque) override {
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, format_));
    if (!surface) return false;
    if (width != width_ || height != height_) scaler_.emplace(width, height, *surface, opaque);
    return true;
  }
  void row(int y, const std::uint8_t* pixels) override {
    if (scaler_) scaler_->push(pixels);
    else std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch, pixels,
                     static_cast<std::size_t>(width_) * 4);
  }
  SdlSurfacePtr surface;

 private:
  int width_, height_;
  Uint32 format_;
  std::optional<RowScaler> scaler_;
};

}  // namespace

SdlRenderDevice::Picture SdlRenderDevice::makePicture(const std::string& filePath,
                                                      std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                                                      int sourceWidth, int sourceHeight, int width, int height,
                                                      Uint32 format) {
  Picture picture;
  const bool fourthByteAlpha = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_ARGB8888;
  if (!filePath.empty() && fourthByteAlpha) {
    // Decoded in the texture's byte order and at its size, on the way in.
    SurfaceRows rows(width, height, format);
    if (!loadPngFile(filePath, format == SDL_PIXELFORMAT_ABGR8888 ? PixelOrder::Rgba : PixelOrder::Bgra, rows,
                     &picture.opaque, &picture.error))
      return picture;
    picture.surface = std::move(rows.surface);
    return picture;
  }
  const std::string name = filePath.empty() ? std::string("pixels") : filePath;
  SdlSurfacePtr source;
  if (!filePath.empty()) {
    source.reset(IMG_Load(filePath.c_str()));
    if (!source) {
      picture.error = "cannot load '" + filePath + "' [" + IMG_GetError() + "]";
      return picture;
    }
  } else if (pixels) {
    source.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels->data()), sourceWidth, sourceHeight,
                                                    32, sourceWidth * 4, SDL_PIXELFORMAT_RGBA32));
  }
  if (!source) {
    picture.error = "cannot wrap " + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) + " pixels [" +
                    SDL_GetError() + "]";
    return picture;
  }
  // One 32-bit format for every texture: SDL's software triangle filler crashes on 24-bit
  // sources. A picture without alpha or a transparent colour says it is opaque.
  const bool saysOpaque = source->format->Amask == 0 && !SDL_HasColorKey(source.get());
  SdlSurfacePtr converted(SDL_ConvertSurfaceFormat(source.get(), format, 0));
  if (!converted) {
    picture.error = "cannot convert '" + name + "' [" + SDL_GetError() + "]";
    return picture;
  }
  picture.opaque = saysOpaque || isOpaque(*converted);
  if (width != converted->w || height != converted->h) {
    SdlSurfacePtr scaled = fourthByteAlpha ? scaleTo(*converted, width, height, picture.opaque) : nullptr;
    if (!scaled) {
      picture.error = "cannot scale '" + name + "' [" + SDL_GetError() + "]";
      return picture;
    }
    converted = std::move(scaled);
  }
  picture.surface = std::move(converted);
  return picture;
}

bool SdlRenderDevice::install(TextureEntry& entry, Picture picture, int width, int height) {
  SdlTexturePtr texture;
  if (picture.error.empty()) {
    texture.reset(SDL_CreateTextureFromSurface(renderer_.get(), picture.surface.get()));
    if (!texture)
      picture.error = "cannot create a texture for '" + (entry.filePath.empty() ? std::string("pixels") : entry.filePath) +
                      "' [" + SDL_GetError() + "]";
  }
  if (!picture.error.empty()) {
    if (!entry.texture && !entry.failed) {
      engine::log::write("Render", picture.error);
      entry.failed = true;  // logged once; the texture draws nothing from now on
    }
    return false;
  }
  entry.texture = std::move(texture);
  entry.madeWidth = picture.surface->w;
  entry.madeHeight = picture.surface->h;
  entry.wantedWidth = width;
  entry.wantedHeight = height;
  entry.opaque = picture.opaque;
  SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
  return true;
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

engine::TextureId SdlRenderDevice::loadTexture(const std::string& filePath, int* width, int* height,
                                               std::string* error) {
  TextureEntry entry;
  entry.filePath = filePath;
  // A PNG's pixels are decoded when it is first drawn, at the size it is drawn at: a scene
  // set-up loads many sprites that the first frames never show.
  if (!readPngSize(filePath, entry.width, entry.height)) {
    Picture picture = makePicture(filePath, nullptr, 0, 0, 65535, 65535, textureFormat_);
    if (!picture.error.empty()) {
      if (error) *error = picture.error;
      engine::log::write("Render", picture.error);
      return 0;
    }
    entry.width = picture.surface->w;
    entry.height = picture.surface->h;
    if (!install(entry, std::move(picture), entry.width, entry.height)) return 0;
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
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  entry.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      rgba ? std::vector<std::uint8_t>(rgba, rgba + bytes) : std::vector<std::uint8_t>(bytes, 0));
  if (!install(entry, makePicture({}, entry.pixels, width, height, width, height, textureFormat_), width, height))
    return 0;
  const engine::TextureId id = nextTexture_++;
  textures_.emplace(id, std::move(entry));
  return id;
}

void SdlRenderDevice::updateTexture(engine::TextureId texture, const std::uint8_t* rgba) {
  auto it = textures_.find(texture);
  if (it == textures_.end() || !rgba) return;
  TextureEntry& entry = it->second;
  entry.filePath.clear();  // from now on the kept pixels are the source
  entry.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      rgba, rgba + static_cast<std::size_t>(entry.width) * entry.height * 4);
  entry.failed = false;
  entry.remaking = {};  // made from the old picture
  const int w = entry.madeWidth > 0 ? entry.madeWidth : entry.width;
  const int h = entry.madeHeight > 0 ? entry.madeHeight : entry.height;
  install(entry, makePicture({}, entry.pixels, entry.width, entry.height, w, h, textureFormat_), w, h);
}

void SdlRenderDevice::destroyTexture(engine::TextureId texture) { textures_.erase(texture); }

void SdlRenderDevice::recreateTextures() {
  for (auto& [id, entry] : textures_) {
    // Made again when next drawn; a file that failed before is not read again.
    entry.texture.reset();
    entry.madeWidth = entry.madeHeight = 0;
  }
}

std::optional<SdlRenderDevice::TextureState> SdlRenderDevice::textureState(engine::TextureId texture) const {
  const auto it = textures_.find(texture);
  if (it == textures_.end()) return std::nullopt;
  return TextureState{it->second.madeWidth, it->second.madeHeight, it->second.opaque};
}

void SdlRenderDevice::finishPendingTextures() {
  for (auto& [id, entry] : textures_) {
    if (!entry.remaking.valid()) continue;
    Picture picture = entry.remaking.get();
    if (picture.error.empty()) install(entry, std::move(picture), entry.remakeWidth, entry.remakeHeight);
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
