#pragma once
// The render device on an SDL_Renderer: a window's (hardware or whatever SDL picks) or, for
// headless runs, SDL's software renderer drawing into a plain surface (no display needed).
//
// What keeps a frame cheap:
//   - a texture is made at the size it is drawn at (scaled once: averaged down, interpolated
//     up), so the renderer copies it 1:1 instead of filtering it every frame;
//   - opaque pictures (the PNG has no alpha, or every alpha is full) and opaque colours are
//     drawn without blending; a full-screen opaque colour becomes the clear, and whatever a
//     full-screen opaque picture hides (the clear included) is not drawn;
//   - PNGs are decoded on worker threads, all the new ones of a frame at once, straight to the
//     size they are drawn at.
#include <SDL.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Render.h"
#include "platform/sdl/Pixels.h"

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
  ~SdlRenderDevice() override;
  SdlRenderDevice(const SdlRenderDevice&) = delete;
  SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

  // --- RenderDevice ------------------------------------------------------------------------
  /// Output pixels (a high-DPI window reports more than its window size).
  engine::Vec2 outputSize() const override;
  /// Clears, draws `list` and presents. A window keeps a copy so readPixels can draw it again.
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

 private:
  /// A texture's picture, made at a size on a worker: pixels in the device's texture format.
  struct Picture {
    SdlSurfacePtr surface;
    bool opaque = false;
    std::string error;  // non-empty: nothing could be made (logged by the main thread)
  };
  struct TextureEntry {
    SdlTexturePtr texture;
    int width = 0, height = 0;  // of the source
    int madeWidth = 0, madeHeight = 0;  // of `texture`
    bool opaque = false;
    bool failed = false;  // the source could not be made into a texture (logged)
    std::string filePath;  // loaded from this file, or
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // made from these RGBA pixels
    // Sizing: the largest size drawn this frame, and how long the wanted size has held.
    float drawnWidth = 0, drawnHeight = 0;
    bool drawnUpright = true;
    bool drawnOneToOne = true;
    int wantedWidth = 0, wantedHeight = 0, steadyFrames = 0;
    std::future<Picture> remaking;  // a copy at another size, on its way
    int remakeWidth = 0, remakeHeight = 0;
  };
  /// A stretch of the frame's triangles drawn with one texture and one blend mode.
  struct Range {
    TextureEntry* entry = nullptr;  // nullptr: untextured
    std::uint32_t firstIndex = 0, indexCount = 0;
    bool blend = true;
  };

  SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface);
  /// The picture of `source` at `width` x `height` in `format`; runs on any thread.
  static Picture makePicture(const std::string& filePath, std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                             int sourceWidth, int sourceHeight, int width, int height, Uint32 format);
  /// Turns a picture into the entry's SDL texture; false (logged once) when it cannot.
  bool install(TextureEntry& entry, Picture picture, int width, int height);
  /// Finds how large each texture is drawn, makes the missing ones and starts remaking those
  /// drawn at a new size.
  void prepareTextures(const engine::DrawList& list);
  /// What to draw: ranges of triangles after the last opaque full-screen cover, and the
  /// colour to clear with (none when the cover is a picture).
  std::optional<engine::Color> planFrame(const engine::DrawList& list, engine::Color clear);
  void submit(const engine::DrawList& list, engine::Color clear);
  /// Rewrites the triangles for SDL's software renderer into indices_ and ranges_.
  void prepareForSoftware(const engine::DrawList& list);

  SdlSurfacePtr surface_;  // headless target; empty for a window
  SdlRendererPtr renderer_;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGBA32;
  int maxTextureSide_ = 8192;  // the renderer's own limit, when it gives one
  std::unordered_map<engine::TextureId, TextureEntry> textures_;
  engine::TextureId nextTexture_ = 1;
  engine::DrawList lastList_;
  engine::Color lastClear_{0, 0, 0, 1};
  std::vector<SDL_Vertex> scratch_;
  bool software_ = false;
  bool vsync_ = false;
  std::vector<Range> plan_;
  std::vector<std::uint32_t> indices_;
  std::vector<Range> ranges_;
};

}  // namespace platform
