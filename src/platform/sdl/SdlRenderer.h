#pragma once
// The render device on an SDL_Renderer: a window's (hardware or whatever SDL picks) or, for
// headless runs, SDL's software renderer drawing into a plain surface (no display needed).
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
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Render.h"
#include "platform/sdl/Pixels.h"
#include "platform/sdl/Raster.h"

namespace platform {

template <class T, void (*Destroy)(T*)>
struct SdlDeleter {
  void operator()(T* p) const { if (p) Destroy(p); }
};
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;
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
  struct TextureState {
    int width = 0, height = 0;
    bool opaque = false;
  };
  std::optional<TextureState> textureState(engine::TextureId texture) const;
  /// Waits for textures being made again at a new size and puts them in place (tests).
  void finishPendingTextures();

  bool isHeadless() const { return surface_ != nullptr; }
  int textureCount() const { return static_cast<int>(textures_.size()); }
  SDL_Renderer* sdlRenderer() const { return renderer_.get(); }
  /// True when presenting waits for the display's refresh.
  bool hasVsync() const { return vsync_; }
  /// The back buffer keeps the frame and only what changed is copied to the window (a
  /// software GL under X11).
  bool presentsChangesOnly() const { return copySubBuffer_ != nullptr; }
  /// The last draw() presented a frame (false when nothing on screen changed).
  bool presentedLastFrame() const { return presented_; }
  /// The next frame is drawn whole and presented (the window was exposed, say).
  void invalidate() { drawWhole_ = true; }

 private:
  /// A texture's picture, made at a size on a worker: pixels in the device's texture format.
  struct Picture {
    SdlSurfacePtr surface;
    bool opaque = false;
    SDL_Rect content{};  // what is not wholly transparent (see contentBox)
    std::vector<SDL_Rect> opaqueParts;  // wholly opaque rectangles (see platform::opaqueParts)
    SDL_Rect opaqueCore{};  // the largest wholly opaque rectangle (see platform::largestOpaqueRect)
    std::string error;  // non-empty: nothing could be made (logged by the main thread)
  };
  struct TextureEntry {
    // The picture as made: an SDL texture (a GPU's), or for the software renderer the surface
    // our raster draws from (with an SDL texture beside it only once SDL must draw it).
    SdlTexturePtr texture;
    SdlSurfacePtr surface;
    bool made() const { return texture || surface; }
    int width = 0, height = 0;  // of the source
    int madeWidth = 0, madeHeight = 0;  // of what is made
    bool opaque = false;
    std::vector<SDL_Rect> opaqueParts;  // of the made picture, in texels
    SDL_Rect opaqueCore{};  // of the made picture: what hides what is under it turned
    bool failed = false;  // the source could not be made into a texture (logged)
    std::string filePath;  // loaded from this file, or
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // made from these RGBA pixels
    // Sizing: the largest size drawn this frame, and how long the wanted size has held.
    float drawnWidth = 0, drawnHeight = 0;
    bool drawnUpright = true;
    bool drawnOneToOne = true;
    int wantedWidth = 0, wantedHeight = 0, steadyFrames = 0;
    std::future<Picture> remaking;  // a copy at another size (or the first), on its way
    int remakeWidth = 0, remakeHeight = 0;
    Uint32 remakeFormat = 0;
    std::uint64_t version = 0;  // counts changes of what it draws (pixels, filtering)
    float content[4] = {0, 0, 1, 1};  // u0, v0, u1, v1 of what is not wholly transparent
    bool nearest = false;       // sampled without filtering
  };
  /// What an item is, for drawing it without SDL's triangles where we can.
  enum class Shape {
    Polygon,     // anything else: SDL's triangles
    ColourRect,  // an upright rectangle of one colour: `pixels`
    Picture,     // a parallelogram showing a rectangle of texels in one tint: `map`, `part`
  };
  /// One polygon of the frame as the engine emitted it (a fan of triangles): a picture, a label
  /// or a colour.
  struct Item {
    TextureEntry* entry = nullptr;  // nullptr: a colour
    engine::TextureId texture = 0;
    std::uint64_t version = 0;  // of the texture's pixels
    std::uint32_t firstIndex = 0, indexCount = 0;
    bool blend = true;
    SDL_Rect box{};          // the pixels it may touch (screen, y down)
    std::uint64_t key = 0;   // of its texture, blend and vertices
    std::uint32_t firstVertex = 0;  // its vertices, in the frame's copy
    Shape shape = Shape::Polygon;
    SDL_Rect pixels{};            // ColourRect: the pixels whose centres it covers
    raster::Mapping map;          // Picture: texels to screen
    raster::TexelRect part;       // Picture: the texels shown
    std::uint8_t colour[4] = {};  // ColourRect's colour, Picture's tint, in the pixels' byte order
    // Screen rectangles (in opaqueRects_) that it covers with wholly opaque pixels: nothing
    // under them shows.
    std::uint32_t firstOpaque = 0, opaqueCount = 0;
  };
  /// A stretch of triangles drawn with one texture and one blend mode.
  struct Range {
    TextureEntry* entry = nullptr;  // nullptr: untextured
    std::uint32_t firstIndex = 0, indexCount = 0;
    bool blend = true;
  };

  SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface);
  /// Opens the window at its first draw of `list`; false when it cannot (openError()) or the
  /// list was laid out for another size than the window's.
  bool open(const engine::DrawList& list);
  /// Takes `renderer` as the one to draw with, and what it says of itself.
  void adopt(SdlRendererPtr renderer);
  /// Which textures the list draws, and how large each is drawn.
  std::vector<TextureEntry*> measure(const engine::DrawList& list);
  /// The size a texture is wanted at, as it was last measured.
  std::pair<int, int> wantedSize(const TextureEntry& entry) const;
  /// Starts making the pictures of `entry` at `width` x `height` on a worker (`urgent`: ahead
  /// of other work).
  void startMaking(TextureEntry& entry, int width, int height, bool urgent);
  /// The picture of `source` at `width` x `height` in `format`; runs on any thread.
  static Picture makePicture(const std::string& filePath, std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                             int sourceWidth, int sourceHeight, int width, int height, Uint32 format);
  /// Puts a picture in place as the entry's texture; false (logged once) when it cannot.
  bool install(TextureEntry& entry, Picture picture, int width, int height);
  /// The entry's SDL texture, made from its surface for the software renderer when SDL must
  /// draw it; nullptr when it cannot be made.
  SDL_Texture* sdlTexture(TextureEntry& entry);
  /// Finds how large each texture is drawn, makes the missing ones and starts remaking those
  /// drawn at a new size.
  void prepareTextures(const engine::DrawList& list);
  /// The draw list with each picture's polygons cut to the part of it that is not wholly
  /// transparent, into frame_: what is not drawn costs nothing, and changes nothing. Upright
  /// pictures drawn about one to one, and upright colours, land on whole pixels.
  void trimToContent(const engine::DrawList& list);
  /// The frame's polygons, in drawing order, from the vertices in scratch_.
  void collectItems(const engine::DrawList& list);
  /// The rectangles to draw again: all of them after an invalidation, else where the frame
  /// differs from the last. Empty when nothing changed.
  std::vector<SDL_Rect> findDamage(engine::Color clear);
  /// Sets an item's shape (what our raster can draw) and its opaque rectangles.
  void shapeItem(Item& item, const std::uint32_t* indices);
  /// Draws what shows in `area`: each item only where no opaque item over it hides it, the
  /// clear colour only where nothing opaque lies.
  void drawArea(const engine::DrawList& list, const SDL_Rect& area, bool wholeScreen, engine::Color clear);
  /// Draws an item of raster shape within `area`.
  void drawRaster(const Item& item, const SDL_Rect& area);
  /// Draws the frame into the kept target; false when nothing changed.
  bool submit(const engine::DrawList& list, engine::Color clear);
  /// Draws ranges_ with SDL and empties them.
  void drawRanges();
  /// Rewrites ranges_ of drawIndices_ for SDL's software renderer into indices_ and softRanges_.
  void prepareForSoftware();
  /// A GPU renderer draws into a texture kept from frame to frame and copies it to the window;
  /// false when the renderer cannot (then every frame is drawn whole).
  bool keepTarget();
  /// On a software GL under X11 that can copy part of the back buffer to the window, the back
  /// buffer is never swapped: it keeps the frame, and only what changed is copied out. Copying
  /// a kept frame whole costs such a GL more than drawing most frames.
  void findPartialPresent();
  /// Copies presentRects_ from the back buffer to the window.
  void presentPartially();
  /// The pixels our raster draws into: the headless surface or the window's; empty when the
  /// renderer is not the software one or its pixels are not in the textures' byte order.
  raster::Target rasterTarget();
  /// `c` as four bytes in the order of the device's pixels.
  void toBytes(engine::Color c, std::uint8_t out[4]) const;

  SdlSurfacePtr surface_;  // headless target; empty for a window
  SdlRendererPtr renderer_;
  Opener opener_;  // a window's, until the first draw opens it
  std::string openError_;
  engine::Vec2 askedSize_;  // a window's before it opens
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGBA32;
  int maxTextureSide_ = 8192;  // the renderer's own limit, when it gives one
  std::unordered_map<engine::TextureId, TextureEntry> textures_;
  engine::TextureId nextTexture_ = 1;
  engine::DrawList lastList_;
  engine::Color lastClear_{0, 0, 0, 1};
  engine::DrawList frame_;  // the list being drawn, cut to the pictures' content
  std::vector<SDL_Vertex> scratch_;
  bool software_ = false;
  bool vsync_ = false;
  // The frame kept between frames: the software renderer's own target, or target_.
  SdlTexturePtr target_;
  bool targetFailed_ = false;
  bool drawWhole_ = true;  // the next frame is drawn whole
  bool presented_ = false;
  engine::Vec2 drawnSize_;
  std::vector<Item> items_, lastItems_;
  std::vector<SDL_Rect> opaqueRects_;       // the items' opaque rectangles on screen
  std::vector<SDL_Rect> visible_, clips_;   // drawArea: what still shows; where each item does
  std::vector<std::uint32_t> clipFirst_, clipCount_;
  std::vector<engine::Vertex> itemVertices_, lastItemVertices_;
  std::vector<std::uint32_t> drawIndices_;
  std::vector<Range> ranges_;
  std::vector<std::uint32_t> indices_;
  std::vector<Range> softRanges_;
  // Partial presenting (findPartialPresent): GLX's current display and drawable, and
  // glXCopySubBufferMESA; nullptr when it is not used.
  void* (*glxDisplay_)() = nullptr;
  unsigned long (*glxDrawable_)() = nullptr;
  void (*copySubBuffer_)(void*, unsigned long, int, int, int, int) = nullptr;
  std::vector<SDL_Rect> presentRects_;  // what the last submit changed
  raster::Target rasterTarget_;  // this frame's raster target (software renderer); empty: none
};

}  // namespace platform
