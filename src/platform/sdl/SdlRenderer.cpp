#include "platform/sdl/SdlRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "platform/sdl/Damage.h"
#include "platform/sdl/ReadBack.h"
#include "platform/sdl/TexelMapping.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebPage.h"
#endif

namespace platform {
namespace {

void logError(std::string_view what, std::string* error) {
  const std::string line = std::string(what) + " [" + SDL_GetError() + "]";
  if (error) *error = line;
  engine::log::write("Render", line);
}

/// A 32-bit format with alpha in the channel order of `native`, so that copies need no swizzle.
Uint32 withAlpha(Uint32 native) {
  switch (native) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888: return SDL_PIXELFORMAT_ARGB8888;
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888: return SDL_PIXELFORMAT_ABGR8888;
    default: return SDL_PIXELFORMAT_RGBA32;
  }
}

}  // namespace

SdlRenderDevice::SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface, Uint32 format)
    : surface_(std::move(surface)), textures_(format) {
  if (renderer) adopt(std::move(renderer));
}

void SdlRenderDevice::adopt(SdlRendererPtr renderer) {
  renderer_ = std::move(renderer);
  SDL_RendererInfo info{};
  Uint32 format = textures_.format();
  int maxSide = 8192;  // unless the renderer gives its own limit
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // The software renderer blits straight into its target: textures in the target's own
    // channel order copy without conversion. A GPU renderer lists its best format first.
    Uint32 native = info.num_texture_formats > 0 ? info.texture_formats[0] : Uint32{SDL_PIXELFORMAT_RGBA32};
    SDL_Window* window = SDL_RenderGetWindow(renderer_.get());
    if (software_ && surface_) native = surface_->format->format;
    else if (software_ && window) native = SDL_GetWindowPixelFormat(window);
#ifdef __EMSCRIPTEN__
    // A page's framebuffer is not in the display's order (red first): textures in its own
    // copy without a swizzle, and our raster draws them.
    if (software_ && window)
      if (const SDL_Surface* target = SDL_GetWindowSurface(window)) native = target->format->format;
#endif
    format = withAlpha(native);
    if (info.max_texture_width > 0 && info.max_texture_height > 0)
      maxSide = std::min(info.max_texture_width, info.max_texture_height);
    if (!software_) gpu_.open(renderer_.get(), info.name);
  }
  // Pictures are premultiplied (Raster.h): SDL blends them so where it can (not its software
  // renderer), and is given straight copies where it cannot.
  const SDL_BlendMode premultiplied =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  sdlPremultiplied_ = SDL_SetRenderDrawBlendMode(renderer_.get(), premultiplied) == 0;
  sdlBlend_ = sdlPremultiplied_ ? premultiplied : SDL_BLENDMODE_BLEND;
  SDL_SetRenderDrawBlendMode(renderer_.get(), sdlBlend_);
  textures_.setRenderer(renderer_.get(), software_, format, maxSide, sdlBlend_, sdlPremultiplied_);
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
  // Pictures in what a window's renderer most likely takes (SDL's software and OpenGL
  // renderers on a 24-bit display): those decoded before it opens are decoded again if it
  // takes another.
  std::unique_ptr<SdlRenderDevice> device(new SdlRenderDevice(nullptr, nullptr, SDL_PIXELFORMAT_ARGB8888));
  device->opener_ = std::move(open);
  device->askedSize_ = {static_cast<float>(width), static_cast<float>(height)};
  return device;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::createHeadless(int width, int height, std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error)
      *error = "headless screen size must be positive, got " + std::to_string(width) + "x" + std::to_string(height);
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
  if (SDL_Window* window = SDL_RenderGetWindow(renderer_.get())) SDL_GetWindowSizeInPixels(window, &w, &h);
  else if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) return {};
  return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlRenderDevice::drawArea(const SDL_Rect& area, bool wholeScreen, engine::Color clear, std::size_t first,
                               std::size_t end) {
  SDL_Renderer* r = renderer_.get();
  SDL_RenderSetClipRect(r, wholeScreen ? nullptr : &area);
  frame_.cover(area, first, end);
  const std::vector<SDL_Rect>& uncovered = frame_.uncovered();
  const bool raster = softwarePath_.rasterises();
  // The clear colour, or the kept picture of the items below `first`, where nothing opaque lies.
  if (first > 0) {
    for (const SDL_Rect& v : uncovered) {
      if (raster) {
        softwarePath_.copyKept(v);
      } else {
        SDL_SetTextureBlendMode(keptTexture_.get(), SDL_BLENDMODE_NONE);
        SDL_RenderCopy(r, keptTexture_.get(), &v, &v);
      }
    }
  } else if (raster) {
    std::uint8_t bytes[4];
    toBytes(clear, textures_.format(), bytes);
    for (const SDL_Rect& v : uncovered) softwarePath_.fill(v, bytes);
  } else if (!uncovered.empty()) {
    SDL_SetRenderDrawColor(r, toByte(clear.r), toByte(clear.g), toByte(clear.b), toByte(clear.a));
    if (wholeScreen && uncovered.size() == 1 && holds(uncovered[0], area)) {
      SDL_RenderClear(r);
    } else {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_RenderFillRects(r, uncovered.data(), static_cast<int>(uncovered.size()));
    }
  }
  // Bottom up, in runs of one texture and one blend mode; what our raster draws goes in
  // between, once SDL has drawn what came before. SDL draws an item cut down by what hides
  // it in clips of its own (a few), when that saves some of it: a software GL pays for every
  // pixel, far more than for a draw.
  const engine::DrawList& list = frame_.list();
  const std::vector<FrameItems::Item>& items = frame_.items();
  drawIndices_.clear();
  ranges_.clear();
  bool sdlQueued = false;
  auto queue = [&](const FrameItems::Item& item) {
    const auto at = static_cast<std::uint32_t>(drawIndices_.size());
    drawIndices_.insert(drawIndices_.end(), list.indices.begin() + item.firstIndex,
                        list.indices.begin() + item.firstIndex + item.indexCount);
    if (!ranges_.empty() && ranges_.back().entry == item.entry && ranges_.back().blend == item.blend)
      ranges_.back().indexCount += item.indexCount;
    else ranges_.push_back({item.entry, at, item.indexCount, item.blend});
  };
  for (std::size_t k = first; k < std::min(end, items.size()); ++k) {
    const FrameItems::Item& item = items[k];
    const auto [clips, count] = frame_.clipsOf(k);
    if (count == 0) continue;  // hidden, or outside the area
    if (item.shape != FrameItems::Shape::Polygon && raster) {
      if (!ranges_.empty()) drawRanges(), sdlQueued = true;
      if (sdlQueued) SDL_RenderFlush(r), sdlQueued = false;
      for (std::uint32_t c = 0; c < count; ++c) softwarePath_.draw(item, clips[c]);
      continue;
    }
    SDL_Rect whole;
    if (!SDL_IntersectRect(&item.box, &area, &whole)) continue;
    long shown = 0;
    for (std::uint32_t c = 0; c < count; ++c) shown += static_cast<long>(clips[c].w) * clips[c].h;
    // (SDL's software blitter places a scaled picture's samples from the clip's corner.)
    const bool mayCut = !software_ || raster;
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

void SdlRenderDevice::drawRanges() {
  SDL_Renderer* r = renderer_.get();
  if (ranges_.empty()) return;
  std::vector<SDL_Vertex>& vertices = frame_.vertices();
  const std::vector<std::uint32_t>* indices = &drawIndices_;
  const std::vector<Range>* ranges = &ranges_;
  if (software_) {
    const engine::Vec2 size = outputSize();
    indices_.clear();
    softRanges_.clear();
    for (const Range& range : ranges_) {
      const auto first = static_cast<std::uint32_t>(indices_.size());
      SoftwarePath::clipForSdl(&drawIndices_[range.firstIndex], range.indexCount, vertices, size, indices_);
      softRanges_.push_back({range.entry, first, static_cast<std::uint32_t>(indices_.size()) - first, range.blend});
    }
    indices = &indices_;
    ranges = &softRanges_;
  }
  const int vertexCount = static_cast<int>(vertices.size());
  const auto* xy = reinterpret_cast<const float*>(&vertices[0].position);
  const auto* color = &vertices[0].color;
  const auto* uv = reinterpret_cast<const float*>(&vertices[0].tex_coord);
  for (const Range& range : *ranges) {
    if (range.indexCount == 0) continue;
    const SDL_BlendMode mode = range.blend ? sdlBlend_ : SDL_BLENDMODE_NONE;
    SDL_Texture* texture = range.entry ? textures_.sdlTexture(*range.entry) : nullptr;
    if (range.entry && !texture) continue;
    if (texture) SDL_SetTextureBlendMode(texture, mode);
    else SDL_SetRenderDrawBlendMode(r, mode);
    SDL_RenderGeometryRaw(r, texture, xy, sizeof(SDL_Vertex), color, sizeof(SDL_Vertex), uv, sizeof(SDL_Vertex),
                          vertexCount, &(*indices)[range.firstIndex], static_cast<int>(range.indexCount), 4);
  }
  drawIndices_.clear();
  ranges_.clear();
}

void SdlRenderDevice::keepLowestItems(const std::vector<SDL_Rect>& damage, const SDL_Rect& screen,
                                      engine::Color clear) {
  // What is kept is the last frame's lowest items, on this screen.
  const bool sameScreen =
      clear == lastClear_ && screen.w == static_cast<int>(drawnSize_.x) && screen.h == static_cast<int>(drawnSize_.y);
  if (!sameScreen) kept_ = 0;
  long changed = 0;
  for (const SDL_Rect& r : damage) changed += static_cast<long>(r.w) * r.h;
  const std::vector<FrameItems::Item>& items = frame_.items();
  std::size_t split = kept_;
  const bool much = changed * 8 >= static_cast<long>(screen.w) * screen.h;
  if (much) {
    // Much changes: kept are the items under a large layer that moves (rays turning over the
    // game), or else those that have settled.
    split = frame_.busyLayer(screen, kBusyFrames);
    if (split == 0 || split >= items.size()) split = frame_.settled(kSettledFrames);
  } else if (kept_ <= frame_.unchanged()) {
    return;  // little changes: drawn as they are, over what is kept while it holds
  } else {
    split = frame_.indexOfLast(kept_);  // the layer over what is kept, where it is now
  }
  // What is kept is brought up to date where the items in it change (the animal breathing
  // under the rays, a teat pulled), little as they change: made again whole at the next large
  // change, it would cost a composite of every layer of the screen.
  const bool raster = softwarePath_.rasterises();
  if (raster)
    for (std::size_t k = 0; k < split; ++k)
      if (items[k].shape == FrameItems::Shape::Polygon) split = k;  // SDL draws it, on the screen only
  if (split == 0 || split >= items.size()) {
    kept_ = 0;
    return;
  }
  std::vector<SDL_Rect> redo;
  if (!(kept_ > 0 && frame_.damageBelow(split, kept_, screen, redo))) {
    if (!much) {  // an item went into it or out of it: not made again for a little change
      kept_ = 0;
      return;
    }
    redo.assign(1, screen);
  }
  // Into the kept picture: our raster's, or a GPU's texture (the target bound now comes back).
  SDL_Texture* target = raster ? nullptr : SDL_GetRenderTarget(renderer_.get());
  if (raster) {
    softwarePath_.drawIntoKept(true);
  } else {
    int w = 0, h = 0;
    if (keptTexture_) SDL_QueryTexture(keptTexture_.get(), nullptr, nullptr, &w, &h);
    if (w != screen.w || h != screen.h) {
      keptTexture_.reset(
          SDL_CreateTexture(renderer_.get(), textures_.format(), SDL_TEXTUREACCESS_TARGET, screen.w, screen.h));
      if (keptTexture_) SDL_SetTextureScaleMode(keptTexture_.get(), SDL_ScaleModeNearest);
      redo.assign(1, screen);
    }
    if (!keptTexture_ || SDL_SetRenderTarget(renderer_.get(), keptTexture_.get()) != 0) {
      keptTexture_.reset();
      SDL_SetRenderTarget(renderer_.get(), target);
      kept_ = 0;
      return;
    }
  }
  for (const SDL_Rect& area : redo) drawArea(area, false, clear, 0, split);
  if (raster) softwarePath_.drawIntoKept(false);
  else SDL_SetRenderTarget(renderer_.get(), target);
  kept_ = split;
}

bool SdlRenderDevice::submit(const engine::DrawList& drawList, engine::Color clear) {
  const engine::Vec2 size = outputSize();
  bool lost = false;
  if (!software_ && !gpu_.keep(size, textures_.format(), lost)) drawWhole_ = true;
  if (lost) drawWhole_ = true;
  if (software_) softwarePath_.begin(renderer_.get(), surface_.get(), textures_.format());
  // SDL's software blitter places a scaled picture's samples from the clipped corner: without
  // our raster a frame is drawn whole.
  const bool sdlBlits = software_ && !softwarePath_.rasterises();
  // Headless runs, and a window's first frame (nothing is on screen to keep moving, and a
  // first frame in pieces would flash), wait for their pictures.
  textures_.setPatient(surface_ != nullptr || !presentedOnce_);
  textures_.prepare(drawList, size);
  frame_.build(drawList, textures_, size.y, sdlBlits, sdlPremultiplied_);
  const SDL_Rect screen{0, 0, static_cast<int>(size.x), static_cast<int>(size.y)};
  std::vector<SDL_Rect> damage =
      frame_.damage(screen, drawWhole_ || sdlBlits || !(size == drawnSize_) || !(clear == lastClear_));
  const bool wholeScreen =
      damage.size() == 1 && damage[0].w >= static_cast<int>(size.x) && damage[0].h >= static_cast<int>(size.y);
  if (!sdlBlits) keepLowestItems(damage, screen, clear);
  for (const SDL_Rect& area : damage) drawArea(area, wholeScreen, clear, kept_);
  SDL_RenderSetClipRect(renderer_.get(), nullptr);
  drawWhole_ = false;
  drawnSize_ = size;
  lastClear_ = clear;
  frame_.keep();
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
#ifdef __EMSCRIPTEN__
  if (software_ && !surface_) {
    // A page without WebGL: SDL's own present copies the whole frame to the canvas.
    SDL_Renderer* r = renderer_.get();
    SDL_RenderFlush(r);
    web::presentSurface(SDL_GetWindowSurface(SDL_RenderGetWindow(r)), presentRects_.data(),
                        static_cast<int>(presentRects_.size()));
    return;
  }
#endif
  if (software_ && !surface_) {
    // Only what changed goes to the window: SDL's own present sends all of it.
    SDL_RenderFlush(renderer_.get());
    SDL_UpdateWindowSurfaceRects(SDL_RenderGetWindow(renderer_.get()), presentRects_.data(),
                                 static_cast<int>(presentRects_.size()));
  } else if (software_) {
    SDL_RenderPresent(renderer_.get());
  } else if (!gpu_.present(presentRects_, drawnSize_)) {
    drawWhole_ = true;
  }
  presentedOnce_ = true;
  // Without a kept target a window's frame is drawn again for reading back, and one that lacks
  // a late picture when it is to be read whole.
  if (((!software_ && !gpu_.keepsFrame()) || textures_.anyLate()) && &list != &lastList_) lastList_ = list;
}

bool SdlRenderDevice::open(const engine::DrawList& list) {
  if (!opener_) return false;  // it failed before
  // The pictures the frame shows start decoding at the size asked for while the window and
  // its renderer are made.
  textures_.startEarly(list, outputSize());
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
  return readBack(renderer_.get(), outputSize(), pixelRect, rgba, [this] {
    // What is read (a screenshot, a share picture) is the frame whole: a picture that was late
    // for it is waited for and drawn in, and shown.
    if (textures_.anyLate()) {
      textures_.finishLate();
      draw(lastList_, lastClear_);
    }
    // The kept frame holds the last frame; a window's back buffer without one is undefined
    // after presenting, so the last frame is drawn again.
    if (!software_ && !gpu_.keepsFrame()) {
      drawWhole_ = true;
      submit(lastList_, lastClear_);
    }
  });
}

bool SdlRenderDevice::savePng(const std::string& path, std::string* error) {
  const engine::Vec2 size = outputSize();
  std::vector<std::uint8_t> rgba;
  if (!readPixels({0, 0, size.x, size.y}, rgba)) {
    if (error) *error = "cannot read back the frame for '" + path + "'";
    return false;
  }
  return writePng(path, static_cast<int>(size.x), static_cast<int>(size.y), rgba.data(), error);
}

engine::TextureId SdlRenderDevice::loadTexture(const std::string& filePath, int* width, int* height,
                                               std::string* error) {
  return textures_.load(filePath, width, height, error);
}

engine::TextureId SdlRenderDevice::createTexture(int width, int height, const std::uint8_t* rgba) {
  return textures_.create(width, height, rgba);
}

void SdlRenderDevice::updateTexture(engine::TextureId texture, const std::uint8_t* rgba) {
  textures_.update(texture, rgba);
}

void SdlRenderDevice::destroyTexture(engine::TextureId texture) { textures_.destroy(texture); }

void SdlRenderDevice::recreateTextures() {
  // A reset renderer has lost the kept frame and picture too.
  gpu_.drop();
  keptTexture_.reset();
  kept_ = 0;
  drawWhole_ = true;
  textures_.dropAll();
}

}  // namespace platform
