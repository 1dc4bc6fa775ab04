#include "engine/Node.h"
#include "engine/TextPlacement.h"
#include "engine/Ui.h"

namespace engine {

TextStyle Text::style() const {
  static constexpr HAlign kH[] = {HAlign::Left, HAlign::Center, HAlign::Right};
  static constexpr VAlign kV[] = {VAlign::Top, VAlign::Middle, VAlign::Bottom};
  const int index = static_cast<int>(alignment);
  TextStyle s;
  s.fontSize = fontSize;
  s.color = color;
  s.hAlign = kH[index % 3];
  s.vAlign = kV[index / 3];
  s.wrap = wrap;
  s.bold = bold;
  s.rich = richText;
  s.lineSpacing = lineSpacing;
  return s;
}

std::shared_ptr<TextLayout> Text::layout(TextRenderer& renderer, float pixelScale) const {
  const Vec2 box = node().size() * pixelScale;
  const TextStyle current = style();
  if (!cache_ || cacheText_ != text || !(cacheStyle_ == current) || !(cacheBox_ == box) || cacheScale_ != pixelScale) {
    cache_ = renderer.layout(text, current, box, pixelScale);
    cacheText_ = text;
    cacheStyle_ = current;
    cacheBox_ = box;
    cacheScale_ = pixelScale;
  }
  if (!cache_) return nullptr;
  placedQuad_ = placeTextLayout(node().localRect(), *cache_, pixelScale, alignment);
  placedToWorld_ = node().localToWorld();
  return cache_;
}

std::string Text::linkAt(Vec2 screenPoint) const {
  if (!richText || !cache_ || cache_->links.empty() || cacheText_ != text) return "";
  const Vec2 local = placedToWorld_.inverse().apply(screenPoint);
  const Rect& quad = placedQuad_;
  // Texture pixels, origin top-left.
  const Vec2 pixel{(local.x - quad.x) * cacheScale_, (quad.y + quad.h - local.y) * cacheScale_};
  for (const TextLayout::Link& link : cache_->links)
    if (link.box.contains(pixel)) return link.id;
  return "";
}

void Text::reflect(TypeBuilder<Text>& t) {
  t.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field<Color>("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("wrap", &Text::wrap)
      .field("bold", &Text::bold)
      .field("richText", &Text::richText)
      .field("lineSpacing", &Text::lineSpacing)
      .field<bool>("raycastTarget", &Text::raycastTarget);
}

}  // namespace engine
