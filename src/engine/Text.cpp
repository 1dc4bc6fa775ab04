/*
 * Turns a label's fields into a laid-out picture of its text and finds the link under a screen
 * point. layout() gathers the fields through style(), asks the renderer for a new layout only when
 * an input has changed, and records where the result sits in the node and in the world. linkAt()
 * works from that record, so layout() has to run first, and its answers hold for the label as last
 * laid out.
 */
#include <algorithm>
#include <cmath>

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
  // The alignment values run row by row, three to a row: index 5 gives kH[2], Right, and kV[1],
  // Middle.
  s.hAlign = kH[index % 3];
  s.vAlign = kV[index / 3];
  s.wrap = wrap;
  s.bold = bold;
  s.rich = richText;
  s.lineSpacing = lineSpacing;
  s.keepWords = keepWords;
  return s;
}

std::shared_ptr<TextLayout> Text::layout(TextRenderer& renderer, float pixelScale) const {
  const Vec2 box = node().size() * pixelScale;
  const TextStyle current = style();
  if (!cache_ || cacheText_ != text || !(cacheStyle_ == current) || !(cacheBox_ == box) || cacheScale_ != pixelScale ||
      cacheMinFontSize_ != minFontSize) {
    // Best fit: a step of a tenth at a time, the last one at the smallest size allowed; the
    // sizes are measured, and only the one kept is drawn.
    TextStyle chosen = current;
    // From size 20 with a minimum of 17 the sizes tried are 20, 18 and 17, since max() stops 16.2
    // from going below the minimum. A minimum of 0 turns the search off.
    if (minFontSize > 0)
      while (chosen.fontSize > minFontSize && !renderer.fits(text, chosen, box, pixelScale))
        chosen.fontSize = std::max(minFontSize, chosen.fontSize * 0.9f);
    cache_ = renderer.layout(text, chosen, box, pixelScale);
    cacheText_ = text;
    // The requested style is kept, not the shrunk one. Keeping `chosen` would make the comparison
    // above fail on each call after a shrink and repeat the whole search.
    cacheStyle_ = current;
    cacheBox_ = box;
    cacheScale_ = pixelScale;
    cacheMinFontSize_ = minFontSize;
  }
  if (!cache_) return nullptr;
  // Refreshed on a cache hit too, because the node can move or turn while its text and size stay
  // the same.
  placedQuad_ = placeTextLayout(node().localRect(), *cache_, pixelScale, alignment);
  placedToWorld_ = node().localToWorld();
  return cache_;
}

std::string Text::linkAt(Vec2 screenPoint, float minTargetPixels) const {
  if (!richText || !cache_ || cache_->links.empty() || cacheText_ != text) return "";
  const Affine2 toLocal = placedToWorld_.inverse();
  const Vec2 local = toLocal.apply(screenPoint);
  const Rect& quad = placedQuad_;
  // Texture pixels, origin top-left.
  const Vec2 pixel{(local.x - quad.x) * cacheScale_, (quad.y + quad.h - local.y) * cacheScale_};
  // Texture pixels per screen pixel, as far as one screen pixel moves in the texture.
  const Vec2 step = toLocal.apply(screenPoint + Vec2{0, 1}) - local;
  // If a screen pixel spans 0.5 local units and the layout has 2 texture pixels per unit, a 40
  // pixel target stays 40 texture pixels.
  const float target = minTargetPixels * std::hypot(step.x, step.y) * cacheScale_;
  std::string nearest;
  float nearestDistance = 0;
  for (const TextLayout::Link& link : cache_->links) {
    const Rect& box = link.box;
    // Only boxes smaller than the target grow, evenly on both sides: a width of 10 with a target
    // of 40 gains 15 left and right.
    const float growX = std::max(0.0f, target - box.w) * 0.5f, growY = std::max(0.0f, target - box.h) * 0.5f;
    if (!Rect{box.x - growX, box.y - growY, box.w + 2 * growX, box.h + 2 * growY}.contains(pixel)) continue;
    // The distance is measured to the box before growing and is 0 inside it, so a direct hit beats
    // a neighbour whose enlarged box also covers the point.
    const float dx = std::max({box.x - pixel.x, 0.0f, pixel.x - (box.x + box.w)});
    const float dy = std::max({box.y - pixel.y, 0.0f, pixel.y - (box.y + box.h)});
    const float distance = std::hypot(dx, dy);
    if (nearest.empty() || distance < nearestDistance) {
      nearest = link.id;
      nearestDistance = distance;
    }
  }
  return nearest;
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
      .field("minFontSize", &Text::minFontSize)
      .field("keepWords", &Text::keepWords)
      .field<bool>("raycastTarget", &Text::raycastTarget);
}

}  // namespace engine
