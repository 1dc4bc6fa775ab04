/*
 * Lays an ellipse on the fill line of this node's image each frame, taking its height from the
 * fill amount and its width from the pail's shape.
 */
#include "game/MilkSurface.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Ui.h"

void MilkSurface::Update() {
  engine::Node* top = surface.get();
  const engine::Image* milk = node().getComponent<engine::Image>();
  if (!top || !milk) return;
  const float fill = milk->fillAmount();
  top->setActive(fill > 0);
  if (fill <= 0) return;
  const engine::Vec2 size = node().size();
  // With the defaults, a fill of 0.45 is halfway to the rim: the width is 285 and the height about
  // 178. The cap of 1.1 stops the widening at 327.
  const float rise = rimFill > 0 ? std::min(fill / rimFill, 1.1f) : 1.0f;
  const float width = bottomWidth + (rimWidth - bottomWidth) * rise;
  engine::RectTransform& l = top->layout();
  l.anchorMin = l.anchorMax = {0.5f, 0};
  l.pivot = {0.5f, 0.5f};
  l.anchoredPosition = {0, fill * size.y};
  l.sizeDelta = {width, width * flatness};
}

void MilkSurface::reflect(engine::TypeBuilder<MilkSurface>& t) {
  t.field("surface", &MilkSurface::surface)
      .field("rimFill", &MilkSurface::rimFill)
      .field("bottomWidth", &MilkSurface::bottomWidth)
      .field("rimWidth", &MilkSurface::rimWidth)
      .field("flatness", &MilkSurface::flatness);
}
