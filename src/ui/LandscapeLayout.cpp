/*
 * Swaps nodes between two layouts as their parents change shape. Awake saves each node's rect as
 * the portrait layout and then calls fit, which writes a rect only when the parent's shape has
 * changed. rects and applied_ are parallel lists joined by index.
 */
#include "ui/LandscapeLayout.h"

void LandscapeRect::reflect(engine::TypeBuilder<LandscapeRect>& t) {
  t.field("node", &LandscapeRect::node)
      .field("anchorMin", &LandscapeRect::anchorMin)
      .field("anchorMax", &LandscapeRect::anchorMax)
      .field("pivot", &LandscapeRect::pivot)
      .field("pos", &LandscapeRect::pos)
      .field("size", &LandscapeRect::size);
}

void LandscapeLayout::Awake() {
  applied_.clear();
  // Saved before the first fit can overwrite it. A missing node still gets an entry, so that the
  // indexes stay in step.
  for (const LandscapeRect& r : rects) applied_.push_back({r.node ? r.node->layout() : engine::RectTransform{}, false});
  fit();
}

void LandscapeLayout::fit() {
  for (std::size_t i = 0; i < rects.size() && i < applied_.size(); ++i) {
    engine::Node* n = rects[i].node.get();
    const engine::Node* parent = n ? n->parent() : nullptr;
    if (!parent) continue;
    const engine::Vec2 p = parent->size();
    // A square parent counts as portrait.
    const bool landscape = p.x > p.y;
    // Nothing is written while the shape holds, so a rect changed elsewhere keeps its change until
    // the next turn.
    if (landscape == applied_[i].landscape) continue;
    applied_[i].landscape = landscape;
    // Only the rect: scale and turn belong to whoever animates the node.
    const LandscapeRect& wide = rects[i];
    const engine::RectTransform& tall = applied_[i].portrait;
    engine::RectTransform& l = n->layout();
    l.anchorMin = landscape ? wide.anchorMin : tall.anchorMin;
    l.anchorMax = landscape ? wide.anchorMax : tall.anchorMax;
    l.pivot = landscape ? wide.pivot : tall.pivot;
    l.anchoredPosition = landscape ? wide.pos : tall.anchoredPosition;
    l.sizeDelta = landscape ? wide.size : tall.sizeDelta;
  }
}

void LandscapeLayout::reflect(engine::TypeBuilder<LandscapeLayout>& t) { t.field("rects", &LandscapeLayout::rects); }
