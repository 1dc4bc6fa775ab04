#pragma once
// Text on SDL2_ttf: lays a label out (UTF-8, wrapping, line spacing, alignment, rich markup)
// and rasterises it into one texture of the label's exact pixel size.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Render.h"

typedef struct _TTF_Font TTF_Font;

namespace platform {

/// One styled stretch of a label's text after markup parsing.
struct TextRun {
  std::string text;  ///< UTF-8, tags removed
  engine::Color color;
  bool bold = false;
  std::string link;  ///< "" outside links
  bool operator==(const TextRun&) const = default;
};

/// Splits rich text into runs. Recognised: <link=ID>..</link>, <#rrggbb[aa]>..</color>,
/// <color=#rrggbb[aa]>..</color>, <b>..</b>. Anything else, including a closing tag with
/// nothing open, stays literal text. Adjacent runs of one style are merged.
std::vector<TextRun> parseRichText(const std::string& text, engine::Color baseColor, bool baseBold);

class SdlTextRenderer final : public engine::TextRenderer {
 public:
  /// `fontDir` holds DejaVuSans.ttf (required), DejaVuSans-Bold.ttf (optional: without it
  /// bold is synthesised) and the optional fallback faces for the glyphs DejaVu lacks:
  /// DroidSansFallbackFull.ttf (Chinese and Japanese among them) and NanumGothic.ttf
  /// (Korean); without them those glyphs draw as boxes. `textures` must outlive this renderer.
  /// Nullptr and `error` when the regular font cannot be opened.
  static std::unique_ptr<SdlTextRenderer> create(const std::string& fontDir, engine::TextureFactory& textures,
                                                 std::string* error);
  ~SdlTextRenderer() override;
  SdlTextRenderer(const SdlTextRenderer&) = delete;
  SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

  std::shared_ptr<engine::TextLayout> layout(const std::string& text, const engine::TextStyle& style,
                                             engine::Vec2 boxPixels, float pixelScale) override;
  /// Lays the text out as layout() does and draws nothing.
  bool fits(const std::string& text, const engine::TextStyle& style, engine::Vec2 boxPixels, float pixelScale) override;

  /// Layouts made so far (each one a rasterisation; fits() makes none): lets tests see the
  /// label cache and best fit work.
  int layoutCount() const { return layoutCount_; }
  /// Font objects open: one per face, whatever sizes it is drawn at.
  int openFonts() const { return static_cast<int>(fonts_.size()); }

 private:
  struct FontCloser {
    void operator()(TTF_Font* font) const;
  };
  using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

  enum class Face { Regular, Bold, Fallback, FallbackBold, Hangul, HangulBold };
  struct OpenFont {
    FontPtr font;
    int pixelSize = 0;  ///< the size it is set to now
  };
  struct Measured;

  SdlTextRenderer(const std::string& fontDir, engine::TextureFactory& textures);
  /// The face, opened once and set to `pixelSize` (until the next call sets another);
  /// nullptr when the file cannot be opened (logged once).
  TTF_Font* font(int pixelSize, Face face);
  /// Shapes, breaks and measures a label as layout() draws it; false when there is nothing to draw.
  bool measure(const std::string& text, const engine::TextStyle& style, engine::Vec2 boxPixels, float pixelScale,
               Measured& out);

  /// The first fallback face that has `codepoint`, or nullptr.
  TTF_Font* fallbackFor(int pixelSize, bool bold, std::uint32_t codepoint);

  std::string regularPath_, boldPath_, fallbackPath_, hangulPath_;
  engine::TextureFactory& textures_;
  std::map<Face, OpenFont> fonts_;
  // Layouts may outlive this renderer (and its texture factory); their deleters check this.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  int layoutCount_ = 0;
  bool ttfInitialised_ = false;
};

}  // namespace platform
