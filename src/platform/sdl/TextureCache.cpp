#include "platform/sdl/TextureCache.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "platform/common/WorkQueue.h"
#include "platform/image/PngDecoder.h"
#include "platform/sdl/TexelMapping.h"

namespace platform {
namespace {

// A wanted size that has held this many drawn frames is worth a texture of its own; a short
// animation (a press, a pull) is drawn from the texture there is.
constexpr int kSettleFrames = 20;
// Drawn this much larger than its texture, a picture turns soft: it is remade at once.
constexpr float kMaxMagnification = 1.1f;
// Drawn at sizes this far apart in one frame, a picture is stretched in parts (sliced).
constexpr float kManyScales = 2.0f;
// A picture magnified across is looked at whole for rows of one colour only up to this size:
// such pictures (a gradient, a veil) are small, and decoding a large one whole first, to find
// it is not, costs more than it could save.
constexpr long kMostPixelsLookedAtWhole = 65536;

/// Takes a PNG's rows straight into a texture's surface, through a scaler when the texture is
/// made at another size: the picture is not whole at its file's size (but for a small one
/// magnified across, see kMostPixelsLookedAtWhole).
class SurfaceRows final : public PngRows {
 public:
  /// Rows go in premultiplied, or (not `premultiply`) straight as they come.
  SurfaceRows(int width, int height, Uint32 format, bool premultiply = true)
      : width_(width), height_(height), format_(format), premultiply_(premultiply) {}
  bool begin(int width, int height, bool opaque) override {
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, format_));
    if (!surface) return false;
    sourceWidth_ = width, sourceHeight_ = height, opaque_ = opaque;
    if (width != width_ || height != height_) scaler_.emplace(width, height, *surface, opaque);
    return true;
  }
  // A large picture to scale is scaled in bands on several threads.
  bool wantsAllRows() const override {
    return scaler_ &&
           static_cast<long>(sourceWidth_) * sourceHeight_ + static_cast<long>(width_) * height_ > kBandedPixels;
  }
  std::uint8_t allRows(const PngRowSource& source) override {
    return scaleInBands(sourceWidth_, sourceHeight_, *surface, opaque_,
                        [&source](int y, std::uint8_t* out) { return source.row(y, out); });
  }
  void row(int y, const std::uint8_t* pixels) override {
    if (scaler_) {
      scaler_->push(pixels);
      return;
    }
    std::uint8_t* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
    std::memcpy(to, pixels, static_cast<std::size_t>(width_) * 4);
    if (premultiply_ && !opaque_) premultiply(to, width_);
  }
  SurfacePtr surface;
  /// What begin() was told: the file has no alpha and no transparent colour.
  bool fileOpaque() const { return opaque_; }

 private:
  static constexpr long kBandedPixels = 1 << 20;
  int width_, height_;
  Uint32 format_;
  bool premultiply_;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  bool opaque_ = false;
  std::optional<RowScaler> scaler_;
};

using Picture = TextureCache::Picture;

/// What draws and what hides of a made picture: its content, and its opaque parts (the
/// largest rectangle of them for one drawn `turned`: a long pass over a large picture).
void describe(Picture& picture, bool turned) {
  const SDL_Surface& s = *picture.surface;
  picture.content = contentBox(s, &picture.contentRadius);
  if (picture.opaque) {
    picture.content = {0, 0, s.w, s.h};
    picture.coreFound = true;  // the whole picture
    return;
  }
  picture.opaqueParts = opaqueParts(s);
  if (turned) picture.opaqueCore = largestOpaqueRect(s);
  picture.coreFound = turned;
}

/// Every row of `surface` is one colour: a gradient from top to bottom, or a flat colour.
bool flatAcross(const SDL_Surface& surface) {
  for (int y = 0; y < surface.h; ++y) {
    const std::uint8_t* row =
        static_cast<const std::uint8_t*>(surface.pixels) + static_cast<std::size_t>(y) * surface.pitch;
    for (int x = 1; x < surface.w; ++x)
      if (std::memcmp(row, row + static_cast<std::size_t>(x) * 4, 4) != 0) return false;
  }
  return true;
}

/// Hands `source` (straight, decoded whole) to `rows` as the decoder would have.
bool feed(const SDL_Surface& source, bool fileOpaque, PngRows& rows) {
  if (!rows.begin(source.w, source.h, fileOpaque)) return false;
  auto rowOf = [&source](int y) {
    return static_cast<const std::uint8_t*>(source.pixels) + static_cast<std::size_t>(y) * source.pitch;
  };
  if (!rows.wantsAllRows()) {
    for (int y = 0; y < source.h; ++y) rows.row(y, rowOf(y));
    return true;
  }
  struct Whole final : PngRowSource {
    std::function<const std::uint8_t*(int)> at;
    int width = 0;
    std::uint8_t row(int y, std::uint8_t* out) const override {
      std::memcpy(out, at(y), static_cast<std::size_t>(width) * 4);
      std::uint8_t all = 0xFF;
      for (int x = 0; x < width; ++x) all &= out[4 * x + 3];
      return all;
    }
  } whole;
  whole.at = rowOf;
  whole.width = source.w;
  rows.allRows(whole);
  return true;
}

/// The picture of `source` at `width` x `height` in `format`; runs on any thread.
Picture makePicture(const std::string& filePath, std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                    int sourceWidth, int sourceHeight, int width, int height, Uint32 format, bool turned) {
  Picture picture;
  const bool fourthByteAlpha = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_ARGB8888;
  if (!filePath.empty() && fourthByteAlpha) {
    const PixelOrder order = format == SDL_PIXELFORMAT_ABGR8888 ? PixelOrder::Rgba : PixelOrder::Bgra;
    if (width > sourceWidth && sourceWidth > 1 && !turned &&
        static_cast<long>(sourceWidth) * sourceHeight <= kMostPixelsLookedAtWhole) {
      // Magnified across: a picture whose rows are each one colour (the sky's gradient, the
      // veil) loses nothing kept one texel wide and stretched as it is drawn, where a copy
      // at the screen's width costs megabytes to make and to hold.
      SurfaceRows whole(sourceWidth, sourceHeight, format, /*premultiply=*/false);
      if (!loadPngFile(filePath, order, whole, &picture.opaque, &picture.error)) return picture;
      SurfacePtr source = std::move(whole.surface);
      picture.flatAcross = flatAcross(*source);
      if (picture.flatAcross) {
        SurfacePtr column(SDL_CreateRGBSurfaceWithFormat(0, 1, source->h, 32, format));
        if (!column) {
          picture.error = "cannot make '" + filePath + "' [" + SDL_GetError() + "]";
          return picture;
        }
        for (int y = 0; y < source->h; ++y)
          std::memcpy(static_cast<std::uint8_t*>(column->pixels) + static_cast<std::size_t>(y) * column->pitch,
                      static_cast<const std::uint8_t*>(source->pixels) + static_cast<std::size_t>(y) * source->pitch,
                      4);
        source = std::move(column);
      }
      SurfaceRows rows(picture.flatAcross ? 1 : width, height, format);
      if (!feed(*source, whole.fileOpaque(), rows)) {
        picture.error = "cannot make '" + filePath + "' [" + SDL_GetError() + "]";
        return picture;
      }
      picture.surface = std::move(rows.surface);
    } else {
      // Decoded in the texture's byte order and at its size, on the way in.
      SurfaceRows rows(width, height, format);
      if (!loadPngFile(filePath, order, rows, &picture.opaque, &picture.error)) return picture;
      picture.surface = std::move(rows.surface);
    }
    describe(picture, turned);
    return picture;
  }
  const std::string name = filePath.empty() ? std::string("pixels") : filePath;
  SurfacePtr source;
  if (!filePath.empty()) {  // whole, in RGBA, for a texture format with alpha elsewhere
    SurfaceRows rows(sourceWidth, sourceHeight, SDL_PIXELFORMAT_RGBA32, /*premultiply=*/false);
    if (!loadPngFile(filePath, PixelOrder::Rgba, rows, nullptr, &picture.error)) return picture;
    source = std::move(rows.surface);
  } else if (pixels) {
    source.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels->data()), sourceWidth,
                                                    sourceHeight, 32, sourceWidth * 4, SDL_PIXELFORMAT_RGBA32));
  }
  if (!source) {
    picture.error = "cannot wrap " + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) + " pixels [" +
                    SDL_GetError() + "]";
    return picture;
  }
  // One 32-bit format for every texture: SDL's software triangle filler crashes on 24-bit
  // sources. A picture without alpha or a transparent colour says it is opaque.
  const bool saysOpaque = source->format->Amask == 0 && !SDL_HasColorKey(source.get());
  SurfacePtr converted(SDL_ConvertSurfaceFormat(source.get(), format, 0));
  if (!converted) {
    picture.error = "cannot convert '" + name + "' [" + SDL_GetError() + "]";
    return picture;
  }
  picture.opaque = saysOpaque || isOpaque(*converted);
  if (width != converted->w || height != converted->h) {
    SurfacePtr scaled = fourthByteAlpha ? scaleTo(*converted, width, height, picture.opaque) : nullptr;
    if (!scaled) {
      picture.error = "cannot scale '" + name + "' [" + SDL_GetError() + "]";
      return picture;
    }
    converted = std::move(scaled);
  } else if (!picture.opaque) {
    premultiply(*converted);
  }
  picture.surface = std::move(converted);
  describe(picture, turned);
  return picture;
}

}  // namespace

void TextureCache::setRenderer(SDL_Renderer* renderer, bool software, Uint32 format, int maxSide, SDL_BlendMode blend,
                               bool premultiplied) {
  renderer_ = renderer;
  software_ = software;
  blend_ = blend;
  premultiplied_ = premultiplied;
  format_ = format;
  maxSide_ = maxSide;
}

TextureCache::Entry* TextureCache::made(engine::TextureId texture) {
  const auto it = entries_.find(texture);
  return it != entries_.end() && it->second.made() ? &it->second : nullptr;
}

void TextureCache::startEarly(const engine::DrawList& list, engine::Vec2 screen) {
  std::vector<std::pair<long, Entry*>> pictures;
  for (Entry* entry : measure(list))
    if (!entry->made() && !entry->remaking.valid()) {
      const auto [w, h] = wantedSize(*entry, screen);
      pictures.emplace_back(static_cast<long>(entry->width) * entry->height + static_cast<long>(w) * h, entry);
    }
  std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [work, entry] : pictures) {  // urgent work: the last given runs first
    const auto [w, h] = wantedSize(*entry, screen);
    startMaking(*entry, w, h, /*urgent=*/true);
  }
}

std::vector<TextureCache::Entry*> TextureCache::measure(const engine::DrawList& list) {
  std::vector<Entry*> drawn;
  for (const engine::DrawBatch& batch : list.batches) {
    if (batch.texture == 0) continue;
    const auto it = entries_.find(batch.texture);
    if (it == entries_.end() || it->second.failed) continue;
    Entry& entry = it->second;
    if (std::find(drawn.begin(), drawn.end(), &entry) == drawn.end()) {
      entry.drawnWidth = entry.drawnHeight = 0;
      entry.drawnMinWidth = entry.drawnMinHeight = 0;
      entry.drawnUpright = true;
      drawn.push_back(&entry);
    }
    const std::uint32_t end = std::min<std::uint32_t>(batch.firstIndex + batch.indexCount, list.indices.size());
    for (std::uint32_t i = batch.firstIndex; i + 2 < end; i += 3) {
      const std::uint32_t* t = &list.indices[i];
      if (std::max({t[0], t[1], t[2]}) >= list.vertices.size()) continue;
      if (const auto m = mappingOf(list.vertices[t[0]], list.vertices[t[1]], list.vertices[t[2]])) {
        const float w = length(m->du), h = length(m->dv);
        entry.drawnMinWidth = entry.drawnWidth > 0 ? std::min(entry.drawnMinWidth, w) : w;
        entry.drawnMinHeight = entry.drawnHeight > 0 ? std::min(entry.drawnMinHeight, h) : h;
        entry.drawnWidth = std::max(entry.drawnWidth, w);
        entry.drawnHeight = std::max(entry.drawnHeight, h);
        entry.drawnUpright = entry.drawnUpright && isUpright(*m);
      }
    }
  }
  return drawn;
}

std::pair<int, int> TextureCache::wantedSize(const Entry& entry, engine::Vec2 screen) const {
  // As drawn. Drawn upright and larger than its source, it is interpolated once, up to the
  // screen's size; turned or in perspective it keeps its source size at most (its triangles
  // are drawn at many scales). Drawn without area (every triangle degenerate): the whole
  // picture. Drawn at very different scales at once (a sliced picture's stretched middle
  // beside its corners), it is made no larger than its source or its smallest drawn size:
  // magnified for the largest, its corners would be shrunk from that again.
  const int screenSide = std::min(static_cast<int>(std::max(screen.x, screen.y)), maxSide_);
  auto wanted = [&](float drawn, float least, int source) {
    int most = std::min(entry.drawnUpright ? std::max(source, screenSide) : source, maxSide_);
    if (drawn > least * kManyScales) most = std::min(most, std::max(source, static_cast<int>(std::lround(least))));
    return std::clamp(drawn > 0 ? static_cast<int>(std::lround(drawn)) : source, 1, most);
  };
  return {wanted(entry.drawnWidth, entry.drawnMinWidth, entry.width),
          wanted(entry.drawnHeight, entry.drawnMinHeight, entry.height)};
}

void TextureCache::startMaking(Entry& entry, int width, int height, bool urgent) {
  entry.remakeWidth = width;
  entry.remakeHeight = height;
  entry.remakeFormat = format_;
  auto promise = std::make_shared<std::promise<Picture>>();
  entry.remaking = promise->get_future();
  WorkQueue::shared().submit(
      [promise, arrivals = arrivals_, file = entry.filePath, pixels = entry.pixels, sw = entry.width, sh = entry.height,
       width, height, format = format_, turned = !entry.drawnUpright] {
        Picture picture;
        try {
          picture = makePicture(file, pixels, sw, sh, width, height, format, turned);
        } catch (const std::exception& e) {  // out of memory: nothing waits for it forever
          picture = {};
          picture.error = "cannot make '" + (file.empty() ? std::string("pixels") : file) + "' [" + e.what() + "]";
        }
        promise->set_value(std::move(picture));
        {
          const std::lock_guard<std::mutex> lock(arrivals->mutex);
          ++arrivals->count;
        }
        arrivals->arrived.notify_all();
      },
      urgent);
}

namespace {

bool isReady(const std::future<TextureCache::Picture>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

void TextureCache::arrive(Entry& entry) {
  Picture picture;
  try {
    picture = entry.remaking.get();
  } catch (const std::future_error& e) {  // the queue stopped before making it
    picture.error =
        "cannot make '" + (entry.filePath.empty() ? std::string("pixels") : entry.filePath) + "' [" + e.what() + "]";
  }
  // One made for another texture format is not used; a copy at a new size that failed keeps
  // the picture there is.
  if (entry.remakeFormat == format_ && (picture.error.empty() || !entry.made()))
    install(entry, std::move(picture), entry.remakeWidth, entry.remakeHeight);
}

void TextureCache::prepare(const engine::DrawList& list, engine::Vec2 screen) {
  // Copies made at a new size, and late first pictures (with their error, which is logged),
  // go in as soon as they are ready; a patient cache takes all those started before this
  // frame, so that when a copy goes in never depends on how fast it was made.
  for (auto& [id, entry] : entries_)
    if (entry.remaking.valid() && (patient_ || isReady(entry.remaking))) arrive(entry);
  late_.clear();

  const std::vector<Entry*> drawn = measure(list);
  struct Making {
    Entry* entry;
    int width, height;
  };
  std::vector<Making> missing;
  std::vector<Entry*> waiting;  // missing, but on their way (since before the window opened, or late)
  for (Entry* entry : drawn) {
    const auto [w, h] = wantedSize(*entry, screen);
    if (!entry->made()) {
      if (entry->remaking.valid() && entry->remakeWidth == w && entry->remakeHeight == h &&
          entry->remakeFormat == format_) {
        waiting.push_back(entry);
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
    if (entry->remaking.valid()) continue;
    // One texel wide stands for any width larger than its source's.
    const int madeWidth = entry->flatAcross && w > entry->width ? w : entry->madeWidth;
    if (w == madeWidth && h == entry->madeHeight) {
      // Made upright and now turned: made again to find what of it hides what is under it.
      if (!entry->drawnUpright && !entry->coreFound) startMaking(*entry, w, h, /*urgent=*/false);
      continue;
    }
    // Within a few percent it is drawn texel for pixel already (isNearlyOneToOne): an animal
    // that breathes keeps its picture instead of decoding it again at the top of each breath.
    if (near(static_cast<float>(w) / static_cast<float>(madeWidth), 1, kNearlyOneToOne) &&
        near(static_cast<float>(h) / static_cast<float>(entry->madeHeight), 1, kNearlyOneToOne))
      continue;
    const bool soft = static_cast<float>(w) > madeWidth * kMaxMagnification ||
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
  for (const Making& m : missing) {  // urgent work goes to the front of the queue: the last given runs first
    startMaking(*m.entry, m.width, m.height, /*urgent=*/true);
    waiting.push_back(m.entry);
  }
  // Each goes in as it is ready, which overlaps putting the first ones in with making the
  // rest, until the frame's wait is over: one that is late is drawn by a later frame.
  const auto deadline = std::chrono::steady_clock::now() + kMostWait;
  while (!waiting.empty()) {
    std::uint64_t seen = 0;
    {
      const std::lock_guard<std::mutex> lock(arrivals_->mutex);
      seen = arrivals_->count;
    }
    std::erase_if(waiting, [&](Entry* entry) {
      if (!isReady(entry->remaking)) return false;
      arrive(*entry);
      return true;
    });
    if (waiting.empty()) break;
    std::unique_lock<std::mutex> lock(arrivals_->mutex);
    const auto more = [&] { return arrivals_->count != seen; };
    if (patient_) arrivals_->arrived.wait(lock, more);
    else if (!arrivals_->arrived.wait_until(lock, deadline, more)) break;
  }
  for (Entry* entry : waiting) late_.push_back(entry->id);

  // Textures drawn only about one to one are sampled without filtering: the same pixels (or
  // as sharp), for much less work on a GPU and in SDL's software renderer.
  for (Entry* entry : drawn) entry->drawnOneToOne = entry->made();
  for (const engine::DrawBatch& batch : list.batches) {
    const auto it = entries_.find(batch.texture);
    if (batch.texture == 0 || it == entries_.end() || !it->second.made()) continue;
    Entry& entry = it->second;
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
  for (Entry* entry : drawn) {
    if (!entry->made() || entry->nearest == entry->drawnOneToOne) continue;
    entry->nearest = entry->drawnOneToOne;
    ++entry->version;  // the same texture draws other pixels
    if (entry->texture)
      SDL_SetTextureScaleMode(entry->texture.get(), entry->nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
}

// --- what to draw ---------------------------------------------------------------------------

bool TextureCache::install(Entry& entry, Picture picture, int width, int height) {
  SdlTexturePtr texture;
  // The software renderer's pictures are drawn by our raster from their surfaces; an SDL
  // texture is made only for what SDL must draw (sdlTexture).
  if (picture.error.empty() && !software_) {
    texture = textureOf(*picture.surface);
    if (!texture)
      picture.error = "cannot create a texture for '" +
                      (entry.filePath.empty() ? std::string("pixels") : entry.filePath) + "' [" + SDL_GetError() + "]";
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
  entry.flatAcross = picture.flatAcross;
  entry.coreFound = picture.coreFound;
  entry.contentRadius = picture.contentRadius;
  const SDL_Rect& c = picture.content;
  const float w = static_cast<float>(entry.madeWidth), h = static_cast<float>(entry.madeHeight);
  entry.content[0] = static_cast<float>(c.x) / w, entry.content[1] = static_cast<float>(c.y) / h;
  entry.content[2] = static_cast<float>(c.x + c.w) / w, entry.content[3] = static_cast<float>(c.y + c.h) / h;
  entry.nearest = false;
  ++entry.version;
  if (entry.texture) SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
  return true;
}

SdlTexturePtr TextureCache::textureOf(const SDL_Surface& picture) {
  SurfacePtr straight = premultiplied_ ? nullptr : unpremultiplied(picture);
  SdlTexturePtr texture(
      SDL_CreateTextureFromSurface(renderer_, straight ? straight.get() : const_cast<SDL_Surface*>(&picture)));
  if (texture) SDL_SetTextureBlendMode(texture.get(), blend_);
  return texture;
}

SDL_Texture* TextureCache::sdlTexture(Entry& entry) {
  if (!entry.texture && entry.surface && !entry.failed) {
    entry.texture = textureOf(*entry.surface);
    if (!entry.texture) {
      engine::log::write("Render", "cannot create a texture for '" +
                                       (entry.filePath.empty() ? std::string("pixels") : entry.filePath) + "' [" +
                                       SDL_GetError() + "]");
      entry.failed = true;
      return nullptr;
    }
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

engine::TextureId TextureCache::load(const std::string& filePath, int* width, int* height, std::string* error) {
  Entry entry;
  entry.filePath = filePath;
  // A PNG's pixels are decoded when it is first drawn, at the size it is drawn at: a scene
  // set-up loads many sprites that the first frames never show.
  if (!readPngSize(filePath, entry.width, entry.height)) {
    Picture picture = makePicture(filePath, nullptr, 0, 0, 65535, 65535, format_, false);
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
  const engine::TextureId id = entry.id = next_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

engine::TextureId TextureCache::create(int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0) {
    engine::log::write("Render", "refusing a texture of " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
  }
  Entry entry;
  entry.width = width;
  entry.height = height;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  entry.pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba ? std::vector<std::uint8_t>(rgba, rgba + bytes)
                                                                        : std::vector<std::uint8_t>(bytes, 0));
  // Before the window opens it is made when first drawn, as after a reset.
  if (renderer_ &&
      !install(entry, makePicture({}, entry.pixels, width, height, width, height, format_, !entry.drawnUpright), width,
               height))
    return 0;
  const engine::TextureId id = entry.id = next_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

void TextureCache::update(engine::TextureId texture, const std::uint8_t* rgba) {
  auto it = entries_.find(texture);
  if (it == entries_.end() || !rgba) return;
  Entry& entry = it->second;
  entry.filePath.clear();  // from now on the kept pixels are the source
  entry.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      rgba, rgba + static_cast<std::size_t>(entry.width) * entry.height * 4);
  entry.failed = false;
  entry.remaking = {};     // made from the old picture
  if (!renderer_) return;  // made when first drawn
  const int w = entry.madeWidth > 0 ? (entry.flatAcross ? entry.wantedWidth : entry.madeWidth) : entry.width;
  const int h = entry.madeHeight > 0 ? entry.madeHeight : entry.height;
  install(entry, makePicture({}, entry.pixels, entry.width, entry.height, w, h, format_, !entry.drawnUpright), w, h);
}

void TextureCache::dropAll() {
  for (auto& [id, entry] : entries_) {
    // Made again when next drawn; a file that failed before is not read again.
    entry.texture.reset();
    entry.surface.reset();
    entry.madeWidth = entry.madeHeight = 0;
  }
}

std::optional<TextureCache::State> TextureCache::state(engine::TextureId texture) const {
  const auto it = entries_.find(texture);
  if (it == entries_.end()) return std::nullopt;
  return State{it->second.madeWidth, it->second.madeHeight, it->second.opaque};
}

void TextureCache::finishPending() {
  for (auto& [id, entry] : entries_)
    if (entry.remaking.valid()) arrive(entry);
  late_.clear();
}

void TextureCache::finishLate() {
  for (const engine::TextureId id : late_)
    if (const auto it = entries_.find(id); it != entries_.end() && it->second.remaking.valid()) arrive(it->second);
  late_.clear();
}

}  // namespace platform
