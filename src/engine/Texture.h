#pragma once
// Texture: a picture whose pixels the game reads and writes (RGBA8 in memory), shown through
// a GPU texture once applied. The share picture is one, captured from the screen.
// Pixel coordinates have their origin at the bottom-left corner, as the screen's do; the
// pixel buffer itself holds rows top to bottom, as PNG files and the render device do.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Render.h"

namespace engine {

struct Sprite;
class ImageCodec;

class Texture {
 public:
  /// Transparent black; a negative size counts as 0.
  Texture(int width, int height, std::string name = {});
  /// A texture whose pixels are the PNG `file`, decoded by `codec` on first use. `width` and
  /// `height` come from the file's header.
  static std::shared_ptr<Texture> fromPngFile(std::string file, int width, int height, ImageCodec* codec,
                                              std::string path);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  /// The resource path it was loaded from ("" for a picture made at run time).
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }

  /// Every pixel, rows top to bottom, width() * height() * 4 bytes.
  const std::vector<std::uint8_t>& pixels() const;
  /// The `w` x `h` block whose bottom-left pixel is (x, y), rows top to bottom; pixels outside
  /// the texture read as transparent black.
  std::vector<std::uint8_t> getPixels(int x, int y, int w, int h) const;
  /// Replaces every pixel. False (logged) when `rgba` does not hold width() * height() pixels.
  bool setPixels(std::vector<std::uint8_t> rgba);
  /// Copies the pixels of `screenRect` (origin bottom-left) of the last drawn frame into
  /// this texture, the rect's bottom-left pixel landing on (destX, destY); what falls outside
  /// the texture is dropped. False when there is no drawn frame (nothing changes then).
  bool readPixels(Rect screenRect, int destX, int destY);
  /// Uploads the pixels to the GPU. Call after changing them and before drawing sprite().
  void apply();
  /// Makes apply() update `texture` of `factory` (a sprite's, not owned) instead of one of
  /// its own, so that the sprite drawing it shows the changes.
  void shareGpuTexture(TextureFactory* factory, TextureId texture);
  /// A sprite that draws this texture as last applied; nullptr before the first apply().
  std::shared_ptr<Sprite> sprite() const { return sprite_; }

 private:
  void decodeIfNeeded() const;

  int width_ = 0, height_ = 0;
  std::string name_, path_;
  mutable std::vector<std::uint8_t> pixels_;
  // A PNG that is decoded the first time its pixels are asked for.
  mutable std::string sourceFile_;
  ImageCodec* codec_ = nullptr;
  TextureFactory* factory_ = nullptr;  // the factory that made gpu_
  TextureId gpu_ = 0;
  bool ownsGpu_ = true;
  std::shared_ptr<Sprite> sprite_;
};

}  // namespace engine
