#include "platform/sdl/SdlRenderer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "engine/Log.h"
#include "platform/common/WorkQueue.h"
#include "platform/sdl/Damage.h"
#include "platform/image/PngCodec.h"
#include "platform/image/PngDecoder.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebPage.h"
#endif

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

SdlRenderDevice::SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface) : surface_(std::move(surface)) {
  if (renderer) adopt(std::move(renderer));
}

void SdlRenderDevice::adopt(SdlRendererPtr renderer) {
  renderer_ = std::move(renderer);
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
    if (!software_ && SDL_RenderGetWindow(renderer_.get()) && std::strcmp(info.name, "opengl") == 0) findPartialPresent();
  }
}

void SdlRenderDevice::findPartialPresent() {
  // GLX's, which SDL's X11 driver uses for desktop GL unless told to use EGL (where GLX's
  // names lead nowhere).
  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "x11") != 0 || SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE)) return;
  // Only where each copied pixel costs the CPU: a GPU copies a kept frame for nothing, and
  // presents in step with the display.
  constexpr unsigned kGlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name || !(std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software Rasterizer")))
    return;
  using QueryExtensions = const char* (*)(void*, int);
  auto display = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
  auto drawable = reinterpret_cast<unsigned long (*)()>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  const auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto copy = reinterpret_cast<void (*)(void*, unsigned long, int, int, int, int)>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  void* dpy = display ? display() : nullptr;  // none: the context is not GLX's (EGL's, say)
  const char* extensions = dpy && query && drawable && copy && drawable() ? query(dpy, 0) : nullptr;
  if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return;
  glxDisplay_ = display;
  glxDrawable_ = drawable;
  copySubBuffer_ = copy;
}

void SdlRenderDevice::presentPartially() {
  SDL_RenderFlush(renderer_.get());
  void* dpy = glxDisplay_();
  const unsigned long drawable = glxDrawable_();
  const int height = static_cast<int>(outputSize().y);
  // GLX counts rows from the bottom; the copy flushes what was drawn.
  for (const SDL_Rect& r : presentRects_) copySubBuffer_(dpy, drawable, r.x, height - r.y - r.h, r.w, r.h);
}

SdlRenderDevice::~SdlRenderDevice() = default;

SdlRendererPtr SdlRenderDevice::makeRenderer(SDL_Window* window, bool vsync, std::string* error) {
  const Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SdlRendererPtr renderer(SDL_CreateRenderer(window, -1, flags));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, 0));  // any renderer, software included
  if (!renderer) logError("cannot create a renderer for the window", error);
  return renderer;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createForWindow(SDL_Window* window, bool vsync, std::string* error) {
  SdlRendererPtr renderer = makeRenderer(window, vsync, error);
  if (!renderer) return nullptr;
  return std::unique_ptr<SdlRenderDevice>(new SdlRenderDevice(std::move(renderer), nullptr));
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createOpeningAtFirstDraw(int width, int height, Opener open) {
  std::unique_ptr<SdlRenderDevice> device(new SdlRenderDevice(nullptr, nullptr));
  device->opener_ = std::move(open);
  device->askedSize_ = {static_cast<float>(width), static_cast<float>(height)};
  // What a window's renderer most likely takes (SDL's software and OpenGL renderers on a
  // 24-bit display): pictures decoded before it opens are decoded again if it takes another.
  device->textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
  return device;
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
  if (!renderer_) return askedSize_;
  int w = 0, h = 0;
  // While the kept frame's texture is bound SDL gives its size for the renderer's: a window's
  // pixels come from the window, so that a resized one is seen.
  if (SDL_Window* window = SDL_RenderGetWindow(renderer_.get()))
    SDL_GetWindowSizeInPixels(window, &w, &h);
  else if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0)
    return {};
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

/// Cuts a convex polygon by four edges: `distance(v, e)` >= 0 where v is inside edge e (0-3),
/// `mix(p, q, t)` the point a fraction t from p to q. Fewer than three corners left: none.
template <class V, class Distance, class Mix>
std::vector<V> clipConvex(std::vector<V> poly, Distance distance, Mix mix) {
  std::vector<V> next;
  for (int e = 0; e < 4; ++e) {
    next.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const V& p = poly[i];
      const V& q = poly[(i + 1) % poly.size()];
      const float dp = distance(p, e), dq = distance(q, e);
      if (dp >= 0) next.push_back(p);
      if ((dp >= 0) != (dq >= 0)) next.push_back(mix(p, q, dp / (dp - dq)));
    }
    poly.swap(next);
    if (poly.size() < 3) return {};
  }
  return poly;
}

/// Clips a triangle to the target rect [0, w] x [0, h]; the result is a convex polygon.
std::vector<SDL_Vertex> clipTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, float w, float h) {
  return clipConvex<SDL_Vertex>(
      {a, b, c},
      [w, h](const SDL_Vertex& v, int e) {
        return e == 0 ? v.position.x : e == 1 ? w - v.position.x : e == 2 ? v.position.y : h - v.position.y;
      },
      mix);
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

/// The texture's axes lie along the screen's: not turned, not in perspective.
bool isUpright(const Mapping& m) { return near(m.du.y, 0, 1e-3f) && near(m.dv.x, 0, 1e-3f); }

/// Texels land on pixels about one to one: upright, and scaled by a few percent at most (an
/// animal breathing). Sampled without filtering, such a picture stays as sharp as it was made.
constexpr float kNearlyOneToOne = 0.03f;
bool isNearlyOneToOne(const Mapping& m, int width, int height) {
  return isUpright(m) && near(std::fabs(m.du.x) / static_cast<float>(width), 1, kNearlyOneToOne) &&
         near(std::fabs(m.dv.y) / static_cast<float>(height), 1, kNearlyOneToOne);
}

bool fullAlpha(const engine::Vertex& v) { return toByte(v.color.a) == 255; }

}  // namespace

std::vector<SdlRenderDevice::TextureEntry*> SdlRenderDevice::measure(const engine::DrawList& list) {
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
  return drawn;
}

std::pair<int, int> SdlRenderDevice::wantedSize(const TextureEntry& entry) const {
  // As drawn. Drawn upright and larger than its source, it is interpolated once, up to the
  // screen's size; turned or in perspective it keeps its source size at most (its triangles
  // are drawn at many scales). Drawn without area (every triangle degenerate): the whole
  // picture.
  const engine::Vec2 screen = outputSize();
  const int screenSide = std::min(static_cast<int>(std::max(screen.x, screen.y)), maxTextureSide_);
  auto wanted = [&](float drawn, int source) {
    const int most = std::min(entry.drawnUpright ? std::max(source, screenSide) : source, maxTextureSide_);
    return std::clamp(drawn > 0 ? static_cast<int>(std::lround(drawn)) : source, 1, most);
  };
  return {wanted(entry.drawnWidth, entry.width), wanted(entry.drawnHeight, entry.height)};
}

void SdlRenderDevice::startMaking(TextureEntry& entry, int width, int height, bool urgent) {
  entry.remakeWidth = width;
  entry.remakeHeight = height;
  entry.remakeFormat = textureFormat_;
  entry.remaking = WorkQueue::shared().submit(
      [file = entry.filePath, pixels = entry.pixels, sw = entry.width, sh = entry.height, width, height,
       format = textureFormat_] { return makePicture(file, pixels, sw, sh, width, height, format); },
      urgent);
}

void SdlRenderDevice::prepareTextures(const engine::DrawList& list) {
  // Copies made at a new size go in as soon as they are ready (a first picture with its
  // error, which is logged); one made for another texture format is not used.
  for (auto& [id, entry] : textures_) {
    if (!entry.remaking.valid() || entry.remaking.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
    Picture picture = entry.remaking.get();
    if (entry.remakeFormat == textureFormat_ && (picture.error.empty() || !entry.made()))
      install(entry, std::move(picture), entry.remakeWidth, entry.remakeHeight);
  }

  const std::vector<TextureEntry*> drawn = measure(list);
  struct Making {
    TextureEntry* entry;
    int width, height;
  };
  std::vector<Making> missing;
  std::vector<TextureEntry*> started;  // missing, but on their way since before the window opened
  for (TextureEntry* entry : drawn) {
    const auto [w, h] = wantedSize(*entry);
    if (!entry->made()) {
      if (entry->remaking.valid() && entry->remakeWidth == w && entry->remakeHeight == h &&
          entry->remakeFormat == textureFormat_) {
        started.push_back(entry);
        continue;
      }
      entry->remaking = {};
      missing.push_back({entry, w, h});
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
    // Within a few percent it is drawn texel for pixel already (isNearlyOneToOne): an animal
    // that breathes keeps its picture instead of decoding it again at the top of each breath.
    if (near(static_cast<float>(w) / static_cast<float>(entry->madeWidth), 1, kNearlyOneToOne) &&
        near(static_cast<float>(h) / static_cast<float>(entry->madeHeight), 1, kNearlyOneToOne))
      continue;
    const bool soft = static_cast<float>(w) > entry->madeWidth * kMaxMagnification ||
                      static_cast<float>(h) > entry->madeHeight * kMaxMagnification;
    if (!soft && entry->steadyFrames < kSettleFrames) continue;
    startMaking(*entry, w, h, /*urgent=*/false);
  }
  // Pictures never drawn before are needed now, decoded side by side ahead of other work; the
  // largest (to read or to write) start first, so that the frame waits for the longest one the
  // least.
  auto work = [](const Making& m) {
    return static_cast<long>(m.entry->width) * m.entry->height + static_cast<long>(m.width) * m.height;
  };
  std::sort(missing.begin(), missing.end(), [&](const Making& a, const Making& b) { return work(a) < work(b); });
  // Each goes in as it is ready: putting the first ones in overlaps the making of the rest.
  struct Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<std::size_t, Picture>> pictures;
  };
  const auto arrivals = std::make_shared<Arrivals>();
  for (std::size_t i = 0; i < missing.size(); ++i) {  // urgent work goes to the front of the queue: the last given runs first
    const Making& m = missing[i];
    WorkQueue::shared().submit(
        [arrivals, i, file = m.entry->filePath, pixels = m.entry->pixels, sw = m.entry->width, sh = m.entry->height,
         w = m.width, h = m.height, format = textureFormat_] {
          Picture picture;
          try {
            picture = makePicture(file, pixels, sw, sh, w, h, format);
          } catch (const std::exception& e) {  // out of memory: the frame must not wait for it forever
            picture = {};
            picture.error = "cannot make '" + (file.empty() ? std::string("pixels") : file) + "' [" + e.what() + "]";
          }
          {
            const std::lock_guard<std::mutex> lock(arrivals->mutex);
            arrivals->pictures.emplace_back(i, std::move(picture));
          }
          arrivals->arrived.notify_one();
        },
        /*urgent=*/true);
  }
  for (std::size_t done = 0; done < missing.size();) {
    std::vector<std::pair<std::size_t, Picture>> ready;
    {
      std::unique_lock<std::mutex> lock(arrivals->mutex);
      arrivals->arrived.wait(lock, [&] { return !arrivals->pictures.empty(); });
      ready.swap(arrivals->pictures);
    }
    for (auto& [i, picture] : ready)
      install(*missing[i].entry, std::move(picture), missing[i].width, missing[i].height);
    done += ready.size();
  }
  for (TextureEntry* entry : started) install(*entry, entry->remaking.get(), entry->remakeWidth, entry->remakeHeight);

  // Textures drawn only about one to one are sampled without filtering: the same pixels (or
  // as sharp), for much less work on a GPU and in SDL's software renderer.
  for (TextureEntry* entry : drawn) entry->drawnOneToOne = entry->made();
  for (const engine::DrawBatch& batch : list.batches) {
    const auto it = textures_.find(batch.texture);
    if (batch.texture == 0 || it == textures_.end() || !it->second.made()) continue;
    TextureEntry& entry = it->second;
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, list.indices.size());
    for (std::uint32_t i = batch.firstIndex; entry.drawnOneToOne && i + 2 < end; i += 3) {
      const std::uint32_t* t = &list.indices[i];
      if (std::max({t[0], t[1], t[2]}) >= list.vertices.size()) continue;
      const auto m = mappingOf(list.vertices[t[0]], list.vertices[t[1]], list.vertices[t[2]]);
      // Our raster samples turned pictures without filtering whatever the mode: only upright
      // ones care.
      if (software_ && m && !isUpright(*m)) continue;
      entry.drawnOneToOne = m && isNearlyOneToOne(*m, entry.madeWidth, entry.madeHeight);
    }
  }
  for (TextureEntry* entry : drawn) {
    if (!entry->made() || entry->nearest == entry->drawnOneToOne) continue;
    entry->nearest = entry->drawnOneToOne;
    ++entry->version;  // the same texture draws other pixels
    if (entry->texture)
      SDL_SetTextureScaleMode(entry->texture.get(), entry->nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
}

// --- what to draw ---------------------------------------------------------------------------

namespace {

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;  // FNV-1a
  return h;
}

bool sameVertices(const engine::Vertex* a, const engine::Vertex* b, std::uint32_t count) {
  return std::memcmp(a, b, count * sizeof(engine::Vertex)) == 0;
}

}  // namespace

namespace {

engine::Vertex mixVertex(const engine::Vertex& a, const engine::Vertex& b, float t) {
  auto mixColour = [t](engine::Color p, engine::Color q) {
    return engine::Color{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
  };
  return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t, mixColour(a.color, b.color)};
}

/// A triangle cut to the texture coordinates [u0, u1] x [v0, v1]: a convex polygon (or none).
std::vector<engine::Vertex> clipToTexels(const engine::Vertex& a, const engine::Vertex& b, const engine::Vertex& c,
                                         const float box[4]) {
  return clipConvex<engine::Vertex>(
      {a, b, c},
      [box](const engine::Vertex& v, int e) {
        return e == 0 ? v.uv.x - box[0] : e == 1 ? v.uv.y - box[1] : e == 2 ? box[2] - v.uv.x : box[3] - v.uv.y;
      },
      mixVertex);
}

}  // namespace

namespace {

/// Moves the corners of an upright rectangle onto whole pixels, when it is of one colour, or
/// a picture drawn about one to one: a picture scaled a little more each frame then changes
/// only when its pixels do. A colour covers the same pixels (those whose centres it covers);
/// a picture moves by less than half a pixel.
void snapToPixels(engine::Vertex quad[4], int madeWidth, int madeHeight, bool textured) {
  float x0 = quad[0].position.x, x1 = x0, y0 = quad[0].position.y, y1 = y0;
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, quad[k].position.x), x1 = std::max(x1, quad[k].position.x);
    y0 = std::min(y0, quad[k].position.y), y1 = std::max(y1, quad[k].position.y);
  }
  for (int k = 0; k < 4; ++k) {
    const engine::Vec2 p = quad[k].position;
    if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return;  // turned
    if (!textured && !(quad[k].color == quad[0].color)) return;
  }
  if (textured) {
    const auto m = mappingOf(quad[0], quad[1], quad[2]);
    if (!m || !isNearlyOneToOne(*m, madeWidth, madeHeight)) return;
  }
  auto round = [](float x) { return std::floor(x + 0.5f); };
  if (round(x1) <= round(x0) || round(y1) <= round(y0)) return;  // would vanish
  for (int k = 0; k < 4; ++k) quad[k].position = {round(quad[k].position.x), round(quad[k].position.y)};
}

}  // namespace

void SdlRenderDevice::trimToContent(const engine::DrawList& list) {
  frame_.clear();
  const auto& idx = list.indices;
  const auto& v = list.vertices;
  std::vector<engine::Vertex> corners;
  for (const engine::DrawBatch& batch : list.batches) {
    const TextureEntry* entry = nullptr;
    if (batch.texture != 0) {
      const auto it = textures_.find(batch.texture);
      if (it == textures_.end() || !it->second.made()) continue;  // draws nothing
      entry = &it->second;
    }
    const float* box = entry ? entry->content : nullptr;
    const bool whole = !entry || (box[0] <= 0 && box[1] <= 0 && box[2] >= 1 && box[3] >= 1);
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end;) {
      std::uint32_t next = i + 3;  // one polygon: a fan of triangles from one corner
      while (next + 2 < end && idx[next] == idx[i]) next += 3;
      bool valid = true, inUnitSquare = true, insideBox = true;
      for (std::uint32_t k = i; k < next && valid; ++k) {
        valid = idx[k] < v.size();
        if (!valid) break;
        const engine::Vec2 uv = v[idx[k]].uv;
        inUnitSquare = inUnitSquare && uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
        insideBox = insideBox && (whole || (uv.x >= box[0] && uv.x <= box[2] && uv.y >= box[1] && uv.y <= box[3]));
      }
      const std::uint32_t first = i;
      i = next;
      if (!valid) continue;
      if (whole || insideBox || !inUnitSquare) {  // as it is (a repeated picture is not cut)
        corners.clear();
        std::vector<std::uint32_t> local, seen;  // each corner once, as the fan shares them
        for (std::uint32_t k = first; k < next; ++k) {
          const auto at = std::find(seen.begin(), seen.end(), idx[k]);
          if (at == seen.end()) {
            seen.push_back(idx[k]);
            corners.push_back(v[idx[k]]);
          }
          local.push_back(static_cast<std::uint32_t>(std::find(seen.begin(), seen.end(), idx[k]) - seen.begin()));
        }
        static constexpr std::uint32_t kFan[6] = {0, 1, 2, 0, 2, 3};
        if (corners.size() == 4 && std::equal(local.begin(), local.end(), kFan, kFan + 6))
          snapToPixels(corners.data(), entry ? entry->madeWidth : 0, entry ? entry->madeHeight : 0, entry != nullptr);
        frame_.add(batch.texture, corners.data(), static_cast<std::uint32_t>(corners.size()), local.data(),
                   static_cast<std::uint32_t>(local.size()));
        continue;
      }
      // A rectangle (a, b, c), (a, c, d) of one colour stays one: its corners move inwards.
      const bool rectangle = next - first == 6 && idx[first + 3] == idx[first] && idx[first + 4] == idx[first + 2];
      if (rectangle) {
        const engine::Vertex quad[4] = {v[idx[first]], v[idx[first + 1]], v[idx[first + 2]], v[idx[first + 5]]};
        const auto m = mappingOf(quad[0], quad[1], quad[2]);
        bool oneColour = true, cornersOnBox = true;
        float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
        for (const engine::Vertex& q : quad) {
          oneColour = oneColour && q.color == quad[0].color;
          u0 = std::min(u0, q.uv.x), u1 = std::max(u1, q.uv.x), v0 = std::min(v0, q.uv.y), v1 = std::max(v1, q.uv.y);
        }
        for (const engine::Vertex& q : quad) cornersOnBox = cornersOnBox && (q.uv.x == u0 || q.uv.x == u1) && (q.uv.y == v0 || q.uv.y == v1);
        // SDL's software renderer blits a scaled rectangle with samples placed from its corners:
        // cut, it would sample another phase. One to one, on a GPU or in our raster, the cut
        // is exact.
        const bool sdlBlits = software_ && !rasterTarget_.pixels;
        const bool exact = m && (!sdlBlits || (near(std::fabs(m->du.x), static_cast<float>(entry->madeWidth), 0.01f) &&
                                               near(std::fabs(m->dv.y), static_cast<float>(entry->madeHeight), 0.01f)));
        if (m && oneColour && cornersOnBox && !exact) {
          const std::uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
          frame_.add(batch.texture, quad, 4, fan, 6);
          continue;
        }
        if (m && oneColour && cornersOnBox) {
          const float cu0 = std::max(u0, box[0]), cu1 = std::min(u1, box[2]), cv0 = std::max(v0, box[1]), cv1 = std::min(v1, box[3]);
          if (cu0 >= cu1 || cv0 >= cv1) continue;  // nothing of it shows
          // SDL's software renderer truncates a coordinate times the size to a texel: a hair
          // past the texel edge, or a rounding error short of it picks the texel before.
          const engine::Vec2 hair = sdlBlits ? engine::Vec2{0.01f / static_cast<float>(entry->madeWidth),
                                                             0.01f / static_cast<float>(entry->madeHeight)}
                                              : engine::Vec2{};
          engine::Vertex moved[4];
          for (int k = 0; k < 4; ++k) {
            const engine::Vec2 uv{quad[k].uv.x == u0 ? cu0 : cu1, quad[k].uv.y == v0 ? cv0 : cv1};
            // SDL refuses a coordinate past 1, and 1 itself is exact.
            const engine::Vec2 sampled{std::min(uv.x + hair.x, 1.0f), std::min(uv.y + hair.y, 1.0f)};
            moved[k] = {m->origin + m->du * uv.x + m->dv * uv.y, sampled, quad[k].color};
          }
          snapToPixels(moved, entry->madeWidth, entry->madeHeight, true);
          const std::uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
          frame_.add(batch.texture, moved, 4, fan, 6);
          continue;
        }
      }
      for (std::uint32_t k = first; k < next; k += 3) {
        const std::vector<engine::Vertex> poly = clipToTexels(v[idx[k]], v[idx[k + 1]], v[idx[k + 2]], box);
        std::vector<std::uint32_t> fan;
        for (std::uint32_t n = 1; n + 1 < poly.size(); ++n) fan.insert(fan.end(), {0, n, n + 1});
        if (!fan.empty())
          frame_.add(batch.texture, poly.data(), static_cast<std::uint32_t>(poly.size()), fan.data(),
                     static_cast<std::uint32_t>(fan.size()));
      }
    }
  }
}

void SdlRenderDevice::collectItems(const engine::DrawList& list) {
  items_.clear();
  itemVertices_.clear();
  opaqueRects_.clear();
  const auto& idx = list.indices;
  for (const engine::DrawBatch& batch : list.batches) {
    TextureEntry* entry = nullptr;
    if (batch.texture != 0) {
      const auto it = textures_.find(batch.texture);
      if (it == textures_.end() || !it->second.made()) continue;  // destroyed, or draws nothing
      entry = &it->second;
    }
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, idx.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end;) {
      // One polygon: the triangles of a fan share their first corner.
      std::uint32_t next = i + 3;
      while (next + 2 < end && idx[next] == idx[i]) next += 3;
      Item item;
      item.entry = entry;
      item.texture = batch.texture;
      item.version = entry ? entry->version : 0;
      item.firstIndex = i;
      item.indexCount = next - i;
      item.firstVertex = static_cast<std::uint32_t>(itemVertices_.size());
      i = next;
      bool valid = true, fullAlphaEverywhere = true;
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (std::uint32_t k = item.firstIndex; k < item.firstIndex + item.indexCount; ++k) {
        if (idx[k] >= list.vertices.size()) {
          valid = false;
          break;
        }
        const engine::Vertex& v = list.vertices[idx[k]];
        itemVertices_.push_back(v);
        fullAlphaEverywhere = fullAlphaEverywhere && fullAlpha(v);
        const SDL_FPoint& p = scratch_[idx[k]].position;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      if (!valid) {
        itemVertices_.resize(item.firstVertex);
        continue;
      }
      item.blend = !(fullAlphaEverywhere && (!entry || entry->opaque));
      // One pixel beyond the polygon: filtering reaches that far.
      item.box = {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                  static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2, static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2};
      const engine::Vertex* vs = &itemVertices_[item.firstVertex];
      shapeItem(item, &idx[item.firstIndex]);
      std::uint64_t key = 1469598103934665603ull;
      key = hashBytes(key, &item.texture, sizeof item.texture);
      key = hashBytes(key, &item.version, sizeof item.version);
      key = hashBytes(key, &item.blend, sizeof item.blend);
      item.key = hashBytes(key, vs, item.indexCount * sizeof(engine::Vertex));
      items_.push_back(item);
    }
  }
}

std::vector<SDL_Rect> SdlRenderDevice::findDamage(engine::Color clear) {
  const engine::Vec2 size = outputSize();
  const SDL_Rect screen{0, 0, static_cast<int>(size.x), static_cast<int>(size.y)};
  // SDL's software blitter places a scaled picture's samples from the clipped corner: without
  // our raster a frame is drawn whole.
  const bool sdlBlits = software_ && !rasterTarget_.pixels;
  if (drawWhole_ || sdlBlits || !(size == drawnSize_) || !(clear == lastClear_)) return {screen};

  // The items of this frame that are also in the last, in the same order, are where they
  // were; every other one, of either frame, marks its box.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> before;
  for (std::size_t k = 0; k < lastItems_.size(); ++k) before[lastItems_[k].key].push_back(k);
  std::vector<bool> kept(lastItems_.size(), false);
  std::vector<SDL_Rect> damage;
  std::size_t after = 0;  // a match must come after the last one
  for (const Item& item : items_) {
    bool found = false;
    if (const auto it = before.find(item.key); it != before.end()) {
      for (const std::size_t k : it->second) {
        const Item& old = lastItems_[k];
        if (k < after || kept[k] || old.indexCount != item.indexCount ||
            !sameVertices(&lastItemVertices_[old.firstVertex], &itemVertices_[item.firstVertex], item.indexCount))
          continue;
        kept[k] = found = true;
        after = k + 1;
        break;
      }
    }
    if (!found) damage.push_back(item.box);
  }
  for (std::size_t k = 0; k < lastItems_.size(); ++k)
    if (!kept[k]) damage.push_back(lastItems_[k].box);

  mergeDamage(damage, screen);
  return damage;
}

namespace {

/// The pixels whose centres lie in texels [u0, u1) x [v0, v1) of an upright mapping.
SDL_Rect pixelsOf(const raster::Mapping& m, float u0, float v0, float u1, float v1) {
  const float xa = m.ox + u0 * m.dux, xb = m.ox + u1 * m.dux, ya = m.oy + v0 * m.dvy, yb = m.oy + v1 * m.dvy;
  auto firstCentre = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); };
  const int x0 = firstCentre(std::min(xa, xb)), x1 = firstCentre(std::max(xa, xb));
  const int y0 = firstCentre(std::min(ya, yb)), y1 = firstCentre(std::max(ya, yb));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

/// The pixels whose centres lie in an upright rectangle inside the parallelogram that a turned
/// mapping makes of texels [u0, u1) x [v0, v1): centred on it, with the proportions of the
/// parallelogram's bounds, as large as fits.
SDL_Rect insideTurned(const raster::Mapping& m, float u0, float v0, float u1, float v1) {
  // Centre and half sides of the parallelogram on screen.
  const double cx = m.ox + (u0 + u1) * 0.5 * m.dux + (v0 + v1) * 0.5 * m.dvx;
  const double cy = m.oy + (u0 + u1) * 0.5 * m.duy + (v0 + v1) * 0.5 * m.dvy;
  const double ux = (u1 - u0) * 0.5 * m.dux, uy = (u1 - u0) * 0.5 * m.duy;
  const double vx = (v1 - v0) * 0.5 * m.dvx, vy = (v1 - v0) * 0.5 * m.dvy;
  const double det = ux * vy - vx * uy;
  if (std::fabs(det) < 1e-9) return {};
  // A point (x, y) from the centre is a * (ux, uy) + b * (vx, vy); inside while |a|, |b| <= 1,
  // so an upright rectangle of half sides (X, Y) is inside while both sums below are.
  const double a1 = std::fabs(vy / det), b1 = std::fabs(vx / det), a2 = std::fabs(uy / det), b2 = std::fabs(ux / det);
  const double ex = std::fabs(ux) + std::fabs(vx), ey = std::fabs(uy) + std::fabs(vy);
  const double k = 1 / std::max(a1 * ex + b1 * ey, a2 * ex + b2 * ey);
  auto firstCentre = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
  const int x0 = firstCentre(cx - k * ex), x1 = firstCentre(cx + k * ex);
  const int y0 = firstCentre(cy - k * ey), y1 = firstCentre(cy + k * ey);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void SdlRenderDevice::shapeItem(Item& item, const std::uint32_t* idx) {
  item.firstOpaque = static_cast<std::uint32_t>(opaqueRects_.size());
  auto hides = [&](const SDL_Rect& r) {
    if (r.w > 0 && r.h > 0) opaqueRects_.push_back(r), ++item.opaqueCount;
  };
  // A fan (a, b, c), (a, c, d) of one colour and tint.
  if (item.indexCount != 6 || idx[3] != idx[0] || idx[4] != idx[2]) return;
  const SDL_Vertex* q[4] = {&scratch_[idx[0]], &scratch_[idx[1]], &scratch_[idx[2]], &scratch_[idx[5]]};
  for (const SDL_Vertex* p : q)
    if (std::memcmp(&p->color, &q[0]->color, sizeof(SDL_Color)) != 0) return;
  const SDL_Color c = q[0]->color;
  const engine::Color colour{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  toBytes(colour, item.colour);
  float x0 = q[0]->position.x, x1 = x0, y0 = q[0]->position.y, y1 = y0;
  for (const SDL_Vertex* p : q) {
    x0 = std::min(x0, p->position.x), x1 = std::max(x1, p->position.x);
    y0 = std::min(y0, p->position.y), y1 = std::max(y1, p->position.y);
  }
  if (!item.entry) {
    for (const SDL_Vertex* p : q)
      if ((p->position.x != x0 && p->position.x != x1) || (p->position.y != y0 && p->position.y != y1)) return;
    // The pixels whose centres it covers, as a GPU fills.
    const int px0 = static_cast<int>(std::ceil(x0 - 0.5f)), px1 = static_cast<int>(std::ceil(x1 - 0.5f));
    const int py0 = static_cast<int>(std::ceil(y0 - 0.5f)), py1 = static_cast<int>(std::ceil(y1 - 0.5f));
    item.pixels = {px0, py0, px1 - px0, py1 - py0};
    item.shape = Shape::ColourRect;
    if (item.colour[3] == 255) hides(item.pixels);
    return;
  }
  // Texels to screen from three corners; the fourth must agree (a parallelogram), and the
  // corners must show a rectangle of texels.
  auto asVertex = [](const SDL_Vertex& v) { return engine::Vertex{{v.position.x, v.position.y}, {v.tex_coord.x, v.tex_coord.y}, {}}; };
  const auto m = mappingOf(asVertex(*q[0]), asVertex(*q[1]), asVertex(*q[2]));
  if (!m) return;
  const engine::Vec2 d = m->origin + m->du * q[3]->tex_coord.x + m->dv * q[3]->tex_coord.y;
  if (!near(d.x, q[3]->position.x, 0.01f) || !near(d.y, q[3]->position.y, 0.01f)) return;
  float u0 = q[0]->tex_coord.x, u1 = u0, v0 = q[0]->tex_coord.y, v1 = v0;
  for (const SDL_Vertex* p : q) {
    u0 = std::min(u0, p->tex_coord.x), u1 = std::max(u1, p->tex_coord.x);
    v0 = std::min(v0, p->tex_coord.y), v1 = std::max(v1, p->tex_coord.y);
  }
  for (const SDL_Vertex* p : q)
    if ((p->tex_coord.x != u0 && p->tex_coord.x != u1) || (p->tex_coord.y != v0 && p->tex_coord.y != v1)) return;
  if (!(u1 > u0) || !(v1 > v0) || u0 < 0 || v0 < 0 || u1 > 1 || v1 > 1) return;  // repeated: SDL's
  const float w = static_cast<float>(item.entry->madeWidth), h = static_cast<float>(item.entry->madeHeight);
  const bool upright = isUpright(*m);
  item.map = {m->origin.x, m->origin.y, m->du.x / w, upright ? 0 : m->du.y / w, upright ? 0 : m->dv.x / h, m->dv.y / h};
  item.part = {u0 * w, v0 * h, u1 * w, v1 * h};
  item.shape = Shape::Picture;
  // At full alpha: what it shows of its opaque texels hides what is under it (turned, the
  // largest upright rectangle of its shape inside it). A texel in from their edges, whatever
  // the filter takes from beside them.
  if (item.colour[3] != 255) return;
  auto hidesTexels = [&](float ou0, float ov0, float ou1, float ov1) {
    if (ou1 > ou0 && ov1 > ov0) hides(upright ? pixelsOf(item.map, ou0, ov0, ou1, ov1) : insideTurned(item.map, ou0, ov0, ou1, ov1));
  };
  if (item.entry->opaque) {
    hidesTexels(item.part.u0 + 1, item.part.v0 + 1, item.part.u1 - 1, item.part.v1 - 1);
    return;
  }
  // An opaque rectangle of texels, within the part shown, one texel in from its edges.
  const auto hidesOpaque = [&](const SDL_Rect& o) {
    hidesTexels(std::max(item.part.u0, static_cast<float>(o.x)) + 1, std::max(item.part.v0, static_cast<float>(o.y)) + 1,
                std::min(item.part.u1, static_cast<float>(o.x + o.w)) - 1, std::min(item.part.v1, static_cast<float>(o.y + o.h)) - 1);
  };
  if (!upright) {
    // The parts are bands of rows, too thin to hold much turned: the largest one instead.
    hidesOpaque(item.entry->opaqueCore);
    return;
  }
  for (const SDL_Rect& o : item.entry->opaqueParts) hidesOpaque(o);
}

void SdlRenderDevice::drawRaster(const Item& item, const SDL_Rect& area) {
  if (item.shape == Shape::ColourRect) {
    SDL_Rect in;
    if (SDL_IntersectRect(&item.pixels, &area, &in)) raster::fill(rasterTarget_, in, item.colour, item.blend);
    return;
  }
  const SdlSurfacePtr& surface = item.entry->surface;
  if (!surface) return;
  const raster::Source source{static_cast<const std::uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
  raster::Tint tint;
  std::memcpy(tint.c, item.colour, 4);
  raster::draw(rasterTarget_, source, item.map, item.part, area, tint, item.blend,
               item.entry->nearest ? raster::Filter::Nearest : raster::Filter::Linear);
}

void SdlRenderDevice::drawArea(const engine::DrawList& list, const SDL_Rect& area, bool wholeScreen, engine::Color clear) {
  SDL_Renderer* r = renderer_.get();
  SDL_RenderSetClipRect(r, wholeScreen ? nullptr : &area);
  // From the top down: where in the area each item may show, and what shows below it once its
  // opaque rectangles are taken out (a region too finely cut keeps the rectangle: drawing
  // more than shows is only slower).
  visible_.assign(1, area);
  clips_.clear();
  clipFirst_.assign(items_.size(), 0);
  clipCount_.assign(items_.size(), 0);
  for (std::size_t k = items_.size(); k-- > 0 && !visible_.empty();) {
    const Item& item = items_[k];
    clipFirst_[k] = static_cast<std::uint32_t>(clips_.size());
    for (const SDL_Rect& v : visible_) {
      SDL_Rect in;
      if (SDL_IntersectRect(&v, &item.box, &in)) clips_.push_back(in);
    }
    clipCount_[k] = static_cast<std::uint32_t>(clips_.size()) - clipFirst_[k];
    for (std::uint32_t o = 0; o < item.opaqueCount && clipCount_[k] > 0; ++o) subtract(visible_, opaqueRects_[item.firstOpaque + o]);
  }
  // The clear colour where nothing opaque lies.
  if (rasterTarget_.pixels) {
    std::uint8_t bytes[4];
    toBytes(clear, bytes);
    for (const SDL_Rect& v : visible_) raster::fill(rasterTarget_, v, bytes, false);
  } else if (!visible_.empty()) {
    SDL_SetRenderDrawColor(r, toByte(clear.r), toByte(clear.g), toByte(clear.b), toByte(clear.a));
    if (wholeScreen && visible_.size() == 1 && holds(visible_[0], area)) {
      SDL_RenderClear(r);
    } else {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_RenderFillRects(r, visible_.data(), static_cast<int>(visible_.size()));
    }
  }
  // Bottom up, in runs of one texture and one blend mode; what our raster draws goes in
  // between, once SDL has drawn what came before. SDL draws an item cut down by what hides
  // it in clips of its own (a few), when that saves some of it: a software GL pays for every
  // pixel, far more than for a draw.
  drawIndices_.clear();
  ranges_.clear();
  bool sdlQueued = false;
  auto queue = [&](const Item& item) {
    const auto at = static_cast<std::uint32_t>(drawIndices_.size());
    drawIndices_.insert(drawIndices_.end(), list.indices.begin() + item.firstIndex,
                        list.indices.begin() + item.firstIndex + item.indexCount);
    if (!ranges_.empty() && ranges_.back().entry == item.entry && ranges_.back().blend == item.blend)
      ranges_.back().indexCount += item.indexCount;
    else
      ranges_.push_back({item.entry, at, item.indexCount, item.blend});
  };
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const Item& item = items_[k];
    const SDL_Rect* clips = &clips_[clipFirst_[k]];
    const std::uint32_t count = clipCount_[k];
    if (count == 0) continue;  // hidden, or outside the area
    if (item.shape != Shape::Polygon && rasterTarget_.pixels) {
      if (!ranges_.empty()) drawRanges(), sdlQueued = true;
      if (sdlQueued) SDL_RenderFlush(r), sdlQueued = false;
      for (std::uint32_t c = 0; c < count; ++c) drawRaster(item, clips[c]);
      continue;
    }
    SDL_Rect whole;
    if (!SDL_IntersectRect(&item.box, &area, &whole)) continue;
    long shown = 0;
    for (std::uint32_t c = 0; c < count; ++c) shown += static_cast<long>(clips[c].w) * clips[c].h;
    // (SDL's software blitter places a scaled picture's samples from the clip's corner.)
    const bool mayCut = !software_ || rasterTarget_.pixels;
    if (!mayCut || count > 8 || shown * 20 > static_cast<long>(whole.w) * whole.h * 19) {
      queue(item);
      continue;
    }
    drawRanges();
    for (std::uint32_t c = 0; c < count; ++c) {
      SDL_RenderSetClipRect(r, &clips[c]);
      queue(item);
      drawRanges();
    }
    SDL_RenderSetClipRect(r, wholeScreen ? nullptr : &area);
    sdlQueued = true;
  }
  drawRanges();
  SDL_RenderFlush(r);  // before our raster draws the next area
}

raster::Target SdlRenderDevice::rasterTarget() {
  if (!software_) return {};
  SDL_Surface* target = surface_.get();
  if (!target)
    if (SDL_Window* window = SDL_RenderGetWindow(renderer_.get())) target = SDL_GetWindowSurface(window);
  // Four bytes a pixel, red, green and blue where the textures have them (alpha or nothing
  // in the fourth byte).
  SDL_PixelFormat* texture = SDL_AllocFormat(textureFormat_);
  const bool same = target && texture && target->format->BytesPerPixel == 4 && target->format->Rmask == texture->Rmask &&
                    target->format->Gmask == texture->Gmask && target->format->Bmask == texture->Bmask &&
                    texture->Amask == 0xFF000000u && !SDL_MUSTLOCK(target);
  if (texture) SDL_FreeFormat(texture);
  if (!same) return {};
  return {static_cast<std::uint8_t*>(target->pixels), target->pitch, target->w, target->h};
}

void SdlRenderDevice::toBytes(engine::Color c, std::uint8_t out[4]) const {
  const Uint8 r = toByte(c.r), g = toByte(c.g), b = toByte(c.b), a = toByte(c.a);
  // ARGB8888 is B, G, R, A in memory on a little-endian machine; ABGR8888 is R, G, B, A.
  const Uint32 pixel = textureFormat_ == SDL_PIXELFORMAT_ARGB8888 ? Uint32{a} << 24 | Uint32{r} << 16 | Uint32{g} << 8 | b
                                                                  : Uint32{a} << 24 | Uint32{b} << 16 | Uint32{g} << 8 | r;
  std::memcpy(out, &pixel, 4);
}

void SdlRenderDevice::drawRanges() {
  SDL_Renderer* r = renderer_.get();
  if (ranges_.empty()) return;
  const std::vector<std::uint32_t>* indices = &drawIndices_;
  const std::vector<Range>* ranges = &ranges_;
  if (software_) {
    prepareForSoftware();
    indices = &indices_;
    ranges = &softRanges_;
  }
  const int vertexCount = static_cast<int>(scratch_.size());
  const auto* xy = reinterpret_cast<const float*>(&scratch_[0].position);
  const auto* color = &scratch_[0].color;
  const auto* uv = reinterpret_cast<const float*>(&scratch_[0].tex_coord);
  for (const Range& range : *ranges) {
    if (range.indexCount == 0) continue;
    const SDL_BlendMode mode = range.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    SDL_Texture* texture = range.entry ? sdlTexture(*range.entry) : nullptr;
    if (range.entry && !texture) continue;
    if (texture) SDL_SetTextureBlendMode(texture, mode);
    else SDL_SetRenderDrawBlendMode(r, mode);
    SDL_RenderGeometryRaw(r, texture, xy, sizeof(SDL_Vertex), color, sizeof(SDL_Vertex), uv, sizeof(SDL_Vertex),
                          vertexCount, &(*indices)[range.firstIndex], static_cast<int>(range.indexCount), 4);
  }
  drawIndices_.clear();
  ranges_.clear();
}

void SdlRenderDevice::prepareForSoftware() {
  // Axis-aligned rectangles (two triangles sharing their top-left to bottom-right diagonal)
  // are blitted by SDL and clip safely; every other triangle reaching past the target's edge
  // is clipped here, because SDL 2.26's software triangle filler can crash on large
  // textured triangles that cross the edge.
  const engine::Vec2 size = outputSize();
  indices_.clear();
  softRanges_.clear();
  for (const Range& range : ranges_) {
    const auto first = static_cast<std::uint32_t>(indices_.size());
    const std::uint32_t end = range.firstIndex + range.indexCount;
    for (std::uint32_t i = range.firstIndex; i + 2 < end; i += 3) {
      const std::uint32_t* t = &drawIndices_[i];
      if (t[0] >= scratch_.size() || t[1] >= scratch_.size() || t[2] >= scratch_.size()) continue;
      const SDL_Vertex a = scratch_[t[0]], b = scratch_[t[1]], c = scratch_[t[2]];
      const bool inside = insideTarget(a, size.x, size.y) && insideTarget(b, size.x, size.y) && insideTarget(c, size.x, size.y);
      bool rectangle = false;
      if (!inside && isAxisAlignedRightTriangle(a, b, c) && i + 5 < end) {  // the first half of a rectangle?
        const std::uint32_t* u = &drawIndices_[i + 3];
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
    softRanges_.push_back({range.entry, first, static_cast<std::uint32_t>(indices_.size()) - first, range.blend});
  }
}

bool SdlRenderDevice::keepTarget() {
  if (software_) return true;  // it draws into its own surface, which keeps its pixels
  if (copySubBuffer_) return true;  // the back buffer, never swapped
  if (targetFailed_) return false;
  const engine::Vec2 size = outputSize();
  int w = 0, h = 0;
  if (target_) SDL_QueryTexture(target_.get(), nullptr, nullptr, &w, &h);
  if (!target_ || w != static_cast<int>(size.x) || h != static_cast<int>(size.y)) {
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    target_.reset(SDL_CreateTexture(renderer_.get(), textureFormat_, SDL_TEXTUREACCESS_TARGET, static_cast<int>(size.x),
                                    static_cast<int>(size.y)));
    drawWhole_ = true;
    if (!target_ || SDL_SetRenderTarget(renderer_.get(), target_.get()) != 0) {
      engine::log::write("Render", std::string("no target texture: every frame is drawn whole [") + SDL_GetError() + "]");
      target_.reset();
      targetFailed_ = true;
      return false;
    }
    SDL_SetTextureBlendMode(target_.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target_.get(), SDL_ScaleModeNearest);
  }
  return true;
}

bool SdlRenderDevice::submit(const engine::DrawList& drawList, engine::Color clear) {
  if (!keepTarget()) drawWhole_ = true;
  rasterTarget_ = rasterTarget();
  prepareTextures(drawList);
  trimToContent(drawList);
  const engine::DrawList& list = frame_;
  // Engine y grows upwards from the bottom; SDL's grows downwards from the top.
  const float height = outputSize().y;
  scratch_.resize(list.vertices.size());
  for (std::size_t i = 0; i < list.vertices.size(); ++i) {
    const engine::Vertex& v = list.vertices[i];
    scratch_[i] = SDL_Vertex{{v.position.x, height - v.position.y},
                             {toByte(v.color.r), toByte(v.color.g), toByte(v.color.b), toByte(v.color.a)},
                             {v.uv.x, v.uv.y}};
  }
  collectItems(list);
  std::vector<SDL_Rect> damage = findDamage(clear);
  const engine::Vec2 size = outputSize();
  const bool wholeScreen = damage.size() == 1 && damage[0].w >= static_cast<int>(size.x) && damage[0].h >= static_cast<int>(size.y);
  for (const SDL_Rect& area : damage) drawArea(list, area, wholeScreen, clear);
  SDL_RenderSetClipRect(renderer_.get(), nullptr);
  drawWhole_ = false;
  drawnSize_ = size;
  lastClear_ = clear;
  lastItems_.swap(items_);
  lastItemVertices_.swap(itemVertices_);
  const bool changed = !damage.empty();
  presentRects_ = std::move(damage);
  return changed;
}

void SdlRenderDevice::draw(const engine::DrawList& list, engine::Color clear) {
  if (!renderer_ && !open(list)) {
    presented_ = false;
    return;
  }
  presented_ = submit(list, clear);
  if (!presented_) return;  // the screen shows this frame already
  SDL_Renderer* r = renderer_.get();
  if (copySubBuffer_) {
    presentPartially();
  } else if (target_) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, target_.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
    SDL_SetRenderTarget(r, target_.get());
#ifdef __EMSCRIPTEN__
  } else if (software_ && !surface_) {
    // A page without WebGL: SDL's own present copies the whole frame to the canvas.
    SDL_RenderFlush(r);
    web::presentSurface(SDL_GetWindowSurface(SDL_RenderGetWindow(r)), presentRects_.data(),
                        static_cast<int>(presentRects_.size()));
#endif
  } else {
    SDL_RenderPresent(r);
  }
  // Without a kept target a window's frame is drawn again for reading back.
  if (!software_ && !target_ && !copySubBuffer_ && &list != &lastList_) lastList_ = list;
}

bool SdlRenderDevice::open(const engine::DrawList& list) {
  if (!opener_) return false;  // it failed before
  // The pictures the frame shows start decoding at the size asked for, the largest first,
  // while the window and its renderer are made.
  std::vector<std::pair<long, TextureEntry*>> pictures;
  for (TextureEntry* entry : measure(list))
    if (!entry->made() && !entry->remaking.valid()) {
      const auto [w, h] = wantedSize(*entry);
      pictures.emplace_back(static_cast<long>(entry->width) * entry->height + static_cast<long>(w) * h, entry);
    }
  std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [work, entry] : pictures) {  // urgent work: the last given runs first
    const auto [w, h] = wantedSize(*entry);
    startMaking(*entry, w, h, /*urgent=*/true);
  }
  const Opener opener = std::move(opener_);
  opener_ = nullptr;
  SdlRendererPtr renderer = opener(&openError_);
  if (!renderer) {
    if (openError_.empty()) openError_ = "cannot make the window's renderer";
    return false;
  }
  openError_.clear();
  adopt(std::move(renderer));
  // A window of other pixels than asked for (a high-DPI screen) shows this frame laid out
  // anew: the next one.
  const engine::Vec2 size = outputSize();
  return size.x == askedSize_.x && size.y == askedSize_.y;
}

bool SdlRenderDevice::readPixels(engine::Rect pixelRect, std::vector<std::uint8_t>& rgba) {
  const int x = static_cast<int>(std::floor(pixelRect.x));
  const int y = static_cast<int>(std::floor(pixelRect.y));
  const int w = std::max(0, static_cast<int>(pixelRect.w));
  const int h = std::max(0, static_cast<int>(pixelRect.h));
  rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  if (w == 0 || h == 0) return true;
  if (!renderer_) return false;  // nothing drawn yet

  const engine::Vec2 out = outputSize();
  const int outW = static_cast<int>(out.x), outH = static_cast<int>(out.y);
  const int x0 = std::max(x, 0), x1 = std::min(x + w, outW);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, outH);
  if (x0 >= x1 || y0 >= y1) return true;  // wholly outside: transparent black

  // The kept frame holds the last frame; a window's back buffer without one is undefined after
  // presenting, so the last frame is drawn again.
  if (!software_ && !target_ && !copySubBuffer_) {
    drawWhole_ = true;
    submit(lastList_, lastClear_);
  }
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
    sourceWidth_ = width, sourceHeight_ = height, opaque_ = opaque;
    if (width != width_ || height != height_) scaler_.emplace(width, height, *surface, opaque);
    return true;
  }
  // A large picture to scale is scaled in bands on several threads.
  bool wantsAllRows() const override {
    return scaler_ && static_cast<long>(sourceWidth_) * sourceHeight_ + static_cast<long>(width_) * height_ > kBandedPixels;
  }
  std::uint8_t allRows(const PngRowSource& source) override {
    return scaleInBands(sourceWidth_, sourceHeight_, *surface, opaque_,
                        [&source](int y, std::uint8_t* out) { return source.row(y, out); });
  }
  void row(int y, const std::uint8_t* pixels) override {
    if (scaler_) scaler_->push(pixels);
    else std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch, pixels,
                     static_cast<std::size_t>(width_) * 4);
  }
  SdlSurfacePtr surface;

 private:
  static constexpr long kBandedPixels = 1 << 20;
  int width_, height_;
  Uint32 format_;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  bool opaque_ = false;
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
    picture.content = picture.opaque ? SDL_Rect{0, 0, width, height} : contentBox(*picture.surface);
    if (!picture.opaque) picture.opaqueParts = opaqueParts(*picture.surface), picture.opaqueCore = largestOpaqueRect(*picture.surface);
    return picture;
  }
  const std::string name = filePath.empty() ? std::string("pixels") : filePath;
  SdlSurfacePtr source;
  if (!filePath.empty()) {  // whole, in RGBA, for a texture format with alpha elsewhere
    SurfaceRows rows(sourceWidth, sourceHeight, SDL_PIXELFORMAT_RGBA32);
    if (!loadPngFile(filePath, PixelOrder::Rgba, rows, nullptr, &picture.error)) return picture;
    source = std::move(rows.surface);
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
  picture.content = picture.opaque ? SDL_Rect{0, 0, converted->w, converted->h} : contentBox(*converted);
  if (!picture.opaque) picture.opaqueParts = opaqueParts(*converted), picture.opaqueCore = largestOpaqueRect(*converted);
  picture.surface = std::move(converted);
  return picture;
}

bool SdlRenderDevice::install(TextureEntry& entry, Picture picture, int width, int height) {
  SdlTexturePtr texture;
  // The software renderer's pictures are drawn by our raster from their surfaces; an SDL
  // texture is made only for what SDL must draw (sdlTexture).
  if (picture.error.empty() && !software_) {
    texture.reset(SDL_CreateTextureFromSurface(renderer_.get(), picture.surface.get()));
    if (!texture)
      picture.error = "cannot create a texture for '" + (entry.filePath.empty() ? std::string("pixels") : entry.filePath) +
                      "' [" + SDL_GetError() + "]";
  }
  if (!picture.error.empty()) {
    if (!entry.made() && !entry.failed) {
      engine::log::write("Render", picture.error);
      entry.failed = true;  // logged once; the texture draws nothing from now on
    }
    return false;
  }
  entry.texture = std::move(texture);
  entry.madeWidth = picture.surface->w;
  entry.madeHeight = picture.surface->h;
  entry.surface = software_ ? std::move(picture.surface) : nullptr;
  entry.wantedWidth = width;
  entry.wantedHeight = height;
  entry.opaque = picture.opaque;
  entry.opaqueParts = std::move(picture.opaqueParts);
  entry.opaqueCore = picture.opaqueCore;
  const SDL_Rect& c = picture.content;
  const float w = static_cast<float>(entry.madeWidth), h = static_cast<float>(entry.madeHeight);
  entry.content[0] = static_cast<float>(c.x) / w, entry.content[1] = static_cast<float>(c.y) / h;
  entry.content[2] = static_cast<float>(c.x + c.w) / w, entry.content[3] = static_cast<float>(c.y + c.h) / h;
  entry.nearest = false;
  ++entry.version;
  if (entry.texture) {
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
  }
  return true;
}

SDL_Texture* SdlRenderDevice::sdlTexture(TextureEntry& entry) {
  if (!entry.texture && entry.surface && !entry.failed) {
    entry.texture.reset(SDL_CreateTextureFromSurface(renderer_.get(), entry.surface.get()));
    if (!entry.texture) {
      engine::log::write("Render", "cannot create a texture for '" +
                                       (entry.filePath.empty() ? std::string("pixels") : entry.filePath) + "' [" +
                                       SDL_GetError() + "]");
      entry.failed = true;
      return nullptr;
    }
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.texture.get(), entry.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  return entry.texture.get();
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
  // Before the window opens it is made when first drawn, as after a reset.
  if (renderer_ && !install(entry, makePicture({}, entry.pixels, width, height, width, height, textureFormat_), width, height))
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
  if (!renderer_) return;  // made when first drawn
  const int w = entry.madeWidth > 0 ? entry.madeWidth : entry.width;
  const int h = entry.madeHeight > 0 ? entry.madeHeight : entry.height;
  install(entry, makePicture({}, entry.pixels, entry.width, entry.height, w, h, textureFormat_), w, h);
}

void SdlRenderDevice::destroyTexture(engine::TextureId texture) { textures_.erase(texture); }

void SdlRenderDevice::recreateTextures() {
  // A reset renderer has lost the kept frame too.
  if (renderer_) SDL_SetRenderTarget(renderer_.get(), nullptr);
  target_.reset();
  drawWhole_ = true;
  for (auto& [id, entry] : textures_) {
    // Made again when next drawn; a file that failed before is not read again.
    entry.texture.reset();
    entry.surface.reset();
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
  std::vector<std::uint8_t> png;
  std::string why;
  if (!PngCodec().encodePng(static_cast<int>(size.x), static_cast<int>(size.y), rgba.data(), png, &why)) {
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
