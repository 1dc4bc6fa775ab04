#pragma once
// Rendering seam. The engine walks the node tree into a DrawList of textured triangles in
// screen pixels (origin bottom-left); a RenderDevice in platform/ submits it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

/// 0 is "no texture": the triangles are drawn in their vertex colour.
using TextureId = std::uint32_t;

struct Vertex {
  Vec2 position;  ///< screen pixels, origin bottom-left
  Vec2 uv;        ///< texture coordinates, origin top-left of the texture
  Color color;    ///< premultiplied by nothing; tint times opacity
};

struct DrawBatch {
  TextureId texture = 0;
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

struct DrawList {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<DrawBatch> batches;

  void clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
  }
  /// Appends triangles (indices relative to `verts`), merging with the last batch when the
  /// texture is the same.
  void add(TextureId texture, const Vertex* verts, std::uint32_t vertexCount, const std::uint32_t* idx,
           std::uint32_t indexCount);
};

/// Creates and owns GPU textures. Implemented by the platform; a headless null version
/// only records sizes.
class TextureFactory {
 public:
  virtual ~TextureFactory() = default;
  /// Loads a PNG. Returns 0 and fills `error` when the file is missing or unreadable.
  virtual TextureId loadTexture(const std::string& filePath, int* width, int* height, std::string* error) = 0;
  /// A texture from RGBA8 pixels, rows top to bottom.
  virtual TextureId createTexture(int width, int height, const std::uint8_t* rgba) = 0;
  virtual void updateTexture(TextureId texture, const std::uint8_t* rgba) = 0;
  virtual void destroyTexture(TextureId texture) = 0;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
  float fontSize = 36;  ///< pixels at canvas scale 1
  Color color{0, 0, 0, 1};
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  bool wrap = true;
  bool bold = false;
  bool rich = false;  ///< understands <link=ID>..</link>, <#rrggbb>..</color>, <b>..</b>
  float lineSpacing = 1.0f;
  /// Lines break only at blanks: Chinese and Japanese between blanks stay whole, as a word of
  /// other scripts does (a title: with best fit it shrinks before a word of it breaks).
  bool keepWords = false;
  bool operator==(const TextStyle&) const = default;
};

/// A laid-out label: its texture (exact pixel size), and where its links are.
struct TextLayout {
  TextureId texture = 0;
  int width = 0, height = 0;  ///< texture size in pixels
  /// False when the text overflows its box: a word had to break between its characters, or
  /// the lines are wider (without wrapping) or taller than the box.
  bool fitsBox = true;
  /// Link boxes in texture pixels, origin top-left of the texture.
  struct Link {
    std::string id;
    Rect box;
  };
  std::vector<Link> links;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  /// Lays out `text` inside a box of `boxPixels` (already multiplied by the canvas scale)
  /// with the font size multiplied by `pixelScale`. Never fails: bad markup is drawn as text.
  /// The texture is released when the last reference to the layout goes.
  virtual std::shared_ptr<TextLayout> layout(const std::string& text, const TextStyle& style, Vec2 boxPixels,
                                             float pixelScale) = 0;
  /// Whether layout() with the same arguments would fit its box (TextLayout::fitsBox), found
  /// by measuring: best fit tries its sizes with this and draws only the one it keeps.
  virtual bool fits(const std::string& text, const TextStyle& style, Vec2 boxPixels, float pixelScale) {
    return layout(text, style, boxPixels, pixelScale)->fitsBox;
  }
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual Vec2 outputSize() const = 0;  ///< pixels
  virtual void draw(const DrawList& list, Color clear) = 0;
  /// May start making the pictures `list` shows (a frame still without its texts), so that
  /// they are on their way while the texts are laid out.
  virtual void startPictures(const DrawList& list) { (void)list; }
  /// Reads RGBA8 pixels of `pixelRect` (origin bottom-left) of the last drawn frame, rows top
  /// to bottom. Parts outside the frame read as transparent black.
  virtual bool readPixels(Rect pixelRect, std::vector<std::uint8_t>& rgba) = 0;
};

}  // namespace engine
