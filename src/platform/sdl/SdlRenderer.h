#pragma once
// The render device on an SDL_Renderer: a window's (hardware or whatever SDL picks) or, for
// headless runs, SDL's software renderer drawing into a plain surface (no display needed).
// It runs the frame through its rooms: the texture cache (TextureCache.h), damage and
// occlusion (FrameItems.h), the software path (SoftwarePath.h), a GPU's kept frame and the
// partial present (GpuPath.h), and read-back (ReadBack.h).
//
// What keeps a frame cheap:
//   - only what changed since the last frame is drawn, clipped to a few rectangles, over the
//     frame kept from before (the software renderer's own surface, a GPU's target texture);
//     when nothing changed nothing is drawn or presented;
//   - a texture is made at the size it is drawn at (scaled once: averaged down, interpolated
//     up), so the renderer copies it 1:1 instead of filtering it every frame, and pictures are
//     cut to the part of them that is not transparent;
//   - opaque pictures (the PNG has no alpha, or every alpha is full) and opaque colours are
//     drawn without blending; what the opaque parts of upright pictures and colours hide is
//     not drawn, nor the clear colour under them;
//   - upright pictures drawn about one to one land on whole pixels, so that one scaled a
//     little more each frame (an animal breathing) changes only when its pixels do;
//   - on SDL's software renderer, pictures and colour rectangles are drawn by our own raster
//     (Raster.h): clip-exact, so a scaled picture is drawn again only where it changed, and
//     several times quicker than SDL's blitters;
//   - PNGs are decoded on worker threads, all the new ones of a frame at once (the largest
//     first, each put in as soon as it is ready), straight to the size they are drawn at; a
//     window's first frame starts them before the window and its renderer are made, which
//     takes SDL's video and a GPU driver tens of milliseconds.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Render.h"
#include "platform/sdl/FrameItems.h"
#include "platform/sdl/GpuPath.h"
#include "platform/sdl/SoftwarePath.h"
#include "platform/sdl/TextureCache.h"

namespace platform {

using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using SdlSurfacePtr = SurfacePtr;

class SdlRenderDevice final : public engine::RenderDevice, public engine::TextureFactory {
 public:
  /// Draws into `window` (not owned; must outlive the device). Nullptr and `error` on failure.
  static std::unique_ptr<SdlRenderDevice> createForWindow(SDL_Window* window, bool vsync, std::string* error);
  /// Draws into an offscreen surface of `width` x `height` pixels with the software renderer.
  static std::unique_ptr<SdlRenderDevice> createHeadless(int width, int height, std::string* error);
  /// The best renderer SDL has for `window` (accelerated, then any); nullptr and `error` (with
  /// SDL's text) when there is none.
  static SdlRendererPtr makeRenderer(SDL_Window* window, bool vsync, std::string* error);
  /// Makes the renderer of a window that opens as the first frame is drawn (on the drawing
  /// thread); nullptr and `error` when it cannot.
  using Opener = std::function<SdlRendererPtr(std::string* error)>;
  /// A device whose window is not there yet, `width` x `height` pixels as asked for: textures
  /// are loaded and made at once, and the first draw() starts decoding the pictures it shows
  /// before it calls `open`, so that they decode while the window and its renderer are made.
  static std::unique_ptr<SdlRenderDevice> createOpeningAtFirstDraw(int width, int height, Opener open);
  /// The renderer is there (always, but for a device whose window failed to open).
  bool isOpen() const { return renderer_ != nullptr; }
  /// Why the window's renderer could not be made; empty while it could.
  const std::string& openError() const { return openError_; }
  ~SdlRenderDevice() override;
  SdlRenderDevice(const SdlRenderDevice&) = delete;
  SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

  // --- RenderDevice ------------------------------------------------------------------------
  /// Output pixels (a high-DPI window reports more than its window size).
  engine::Vec2 outputSize() const override;
  /// Draws what changed since the last frame (clipped to it) over the kept frame and presents;
  /// when nothing changed nothing is drawn or presented.
  void draw(const engine::DrawList& list, engine::Color clear) override;
  void startPictures(const engine::DrawList& list) override { textures_.startEarly(list, outputSize()); }
  bool readPixels(engine::Rect pixelRect, std::vector<std::uint8_t>& rgba) override;

  // --- TextureFactory ----------------------------------------------------------------------
  /// A PNG is checked and sized from its header here and decoded when first drawn; damaged
  /// pixel data is logged then, naming the file, and the texture draws nothing.
  engine::TextureId loadTexture(const std::string& filePath, int* width, int* height, std::string* error) override;
  engine::TextureId createTexture(int width, int height, const std::uint8_t* rgba) override;
  void updateTexture(engine::TextureId texture, const std::uint8_t* rgba) override;
  void destroyTexture(engine::TextureId texture) override;

  /// Drops every SDL texture; each is made again from its source (file or kept pixels) when
  /// next drawn. Call after SDL_RENDER_DEVICE_RESET or SDL_RENDER_TARGETS_RESET.
  void recreateTextures();
  /// Writes the last drawn frame as a PNG. False and `error` (with SDL's text) on failure.
  bool savePng(const std::string& path, std::string* error);

  /// What the device holds for a texture: the size it is kept at (0 x 0 before it is first
  /// drawn) and whether it is opaque. Empty for an unknown id.
  using TextureState = TextureCache::State;
  std::optional<TextureState> textureState(engine::TextureId texture) const { return textures_.state(texture); }
  /// Waits for textures being made again at a new size and puts them in place (tests).
  void finishPendingTextures() { textures_.finishPending(); }

  bool isHeadless() const { return surface_ != nullptr; }
  int textureCount() const { return textures_.count(); }
  SDL_Renderer* sdlRenderer() const { return renderer_.get(); }
  /// True when presenting waits for the display's refresh.
  bool hasVsync() const { return vsync_; }
  /// The back buffer keeps the frame and only what changed is copied to the window (a
  /// software GL under X11).
  bool presentsChangesOnly() const { return gpu_.presentsChangesOnly(); }
  /// The last draw() presented a frame (false when nothing on screen changed).
  bool presentedLastFrame() const { return presented_; }
  /// The next frame is drawn whole and presented (the window was exposed, say).
  void invalidate() { drawWhole_ = true; }
  /// How many of the frame's lowest items are drawn from a kept picture of them (tests).
  std::size_t keptItems() const { return kept_; }

 private:
  SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface, Uint32 format = SDL_PIXELFORMAT_RGBA32);
  /// Opens the window at its first draw of `list`; false when it cannot (openError()) or the
  /// list was laid out for another size than the window's.
  bool open(const engine::DrawList& list);
  /// Takes `renderer` as the one to draw with, and what it says of itself.
  void adopt(SdlRendererPtr renderer);
  /// Draws the frame into the kept target; false when nothing changed.
  bool submit(const engine::DrawList& list, engine::Color clear);
  /// Draws what shows in `area` of the items [first, end): each only where no opaque item over
  /// it hides it; where nothing opaque lies, the kept picture of the items below `first`, or
  /// the clear colour.
  void drawArea(const SDL_Rect& area, bool wholeScreen, engine::Color clear, std::size_t first = 0,
                std::size_t end = SIZE_MAX);
  /// Draws the queued ranges with SDL and empties them.
  void drawRanges();
  /// Composites the lowest items that stay as they are, or change little, into the kept
  /// picture (our raster's, or a GPU's texture; once, then where they change), so that
  /// `damage` is drawn from a copy of it and the items above.
  void keepLowestItems(const std::vector<SDL_Rect>& damage, const SDL_Rect& screen, engine::Color clear);
  static constexpr int kSettledFrames = 10, kBusyFrames = 8;

  SdlSurfacePtr surface_;  // headless target; empty for a window
  SdlRendererPtr renderer_;
  Opener opener_;  // a window's, until the first draw opens it
  std::string openError_;
  engine::Vec2 askedSize_;  // a window's before it opens
  TextureCache textures_;
  FrameItems frame_;
  SoftwarePath softwarePath_;
  GpuPath gpu_;
  engine::DrawList lastList_;
  engine::Color lastClear_{0, 0, 0, 1};
  bool software_ = false;
  bool vsync_ = false;
  // How SDL blends what it draws: premultiplied where the renderer can, else straight.
  bool sdlPremultiplied_ = false;
  SDL_BlendMode sdlBlend_ = SDL_BLENDMODE_BLEND;
  bool drawWhole_ = true;  // the next frame is drawn whole
  bool presented_ = false;
  bool presentedOnce_ = false;
  std::size_t kept_ = 0;       // items [0, kept_) are in the kept picture
  SdlTexturePtr keptTexture_;  // a GPU's kept picture
  engine::Vec2 drawnSize_;
  std::vector<SDL_Rect> presentRects_;  // what the last submit changed
  // Stretches of triangles that SDL draws with one texture and one blend mode.
  struct Range {
    TextureCache::Entry* entry = nullptr;  // nullptr: untextured
    std::uint32_t firstIndex = 0, indexCount = 0;
    bool blend = true;
  };
  std::vector<std::uint32_t> drawIndices_;
  std::vector<Range> ranges_;
  std::vector<std::uint32_t> indices_;  // drawIndices_ as SDL's software renderer takes them
  std::vector<Range> softRanges_;
};

}  // namespace platform
