#pragma once
// The render device on an SDL_Renderer: a window's (hardware or whatever SDL picks) or, for
// headless runs, SDL's software renderer drawing into a plain surface (no display needed).
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Render.h"

namespace platform {

template <class T, void (*Destroy)(T*)>
struct SdlDeleter {
  void operator()(T* p) const { if (p) Destroy(p); }
};
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter<SDL_Surface, SDL_FreeSurface>>;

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

  bool isHeadless() const { return surface_ != nullptr; }
  int textureCount() const { return static_cast<int>(textures_.size()); }
  SDL_Renderer* sdlRenderer() const { return renderer_.get(); }

 private:
  struct TextureEntry {
    SdlTexturePtr texture;
    int width = 0, height = 0;
    std::string filePath;             // loaded from this file, or
    std::vector<std::uint8_t> pixels;  // made from these RGBA pixels
    bool failed = false;               // the source could not be made into a texture (logged)
  };

  SdlRenderDevice(SdlRendererPtr renderer, SdlSurfacePtr surface);
  SdlTexturePtr makeTexture(const TextureEntry& entry, std::string* error);
  /// The SDL texture, made on first use; nullptr when its source has failed.
  SDL_Texture* texture(TextureEntry& entry);
  void submit(const engine::DrawList& list, engine::Color clear);
  /// Rewrites the triangles for SDL's software renderer into indices_ and ranges_.
  void prepareForSoftware(const engine::DrawList& list);

  SdlSurfacePtr surface_;  // headless target; empty for a window
  SdlRendererPtr renderer_;
  std::unordered_map<engine::TextureId, TextureEntry> textures_;
  engine::TextureId nextTexture_ = 1;
  engine::DrawList lastList_;
  engine::Color lastClear_{0, 0, 0, 1};
  std::vector<SDL_Vertex> scratch_;
  bool software_ = false;
  std::vector<std::uint32_t> indices_;
  std::vector<engine::DrawBatch> ranges_;
};

}  // namespace platform
