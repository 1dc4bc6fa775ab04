/*
 * Reads and changes a node's layout rect without keeping any state of its own. The corner setters
 * turn the wanted place of a corner into the place of the pivot, using the pivot's share of the
 * current size, and write it through setLocalXY. SetWidth and SetHeight pass the other side's
 * current value to SetSize, so that side stays as it is.
 */
#include "ui/LayoutRectExtensions.h"

#include "engine/Node.h"

namespace {

void setLocalXY(engine::Node& trans, float x, float y) { trans.setLocalPosition({x, y, trans.localPosition().z}); }

}  // namespace

void LayoutRectExtensions::SetDefaultScale(engine::Node& trans) { trans.setLocalScale({1, 1, 1}); }

// Only these three fields are written; the anchored position and size delta are not adjusted to
// the new anchors.
void LayoutRectExtensions::SetPivotAndAnchors(engine::Node& trans, engine::Vec2 aVec) {
  engine::RectTransform& l = trans.layout();
  l.pivot = aVec;
  l.anchorMin = aVec;
  l.anchorMax = aVec;
}

engine::Vec2 LayoutRectExtensions::GetSize(const engine::Node& trans) { return trans.size(); }
float LayoutRectExtensions::GetWidth(const engine::Node& trans) { return trans.size().x; }
float LayoutRectExtensions::GetHeight(const engine::Node& trans) { return trans.size().y; }

void LayoutRectExtensions::SetPositionOfPivot(engine::Node& trans, engine::Vec2 newPos) {
  setLocalXY(trans, newPos.x, newPos.y);
}

// The pivot lies pivot * size right of and above this corner: for a 200 x 100 rect with a centred
// pivot, corner (10, 20) puts the pivot at (110, 70).
void LayoutRectExtensions::SetLeftBottomPosition(engine::Node& trans, engine::Vec2 newPos) {
  const engine::Vec2 size = trans.size(), pivot = trans.layout().pivot;
  setLocalXY(trans, newPos.x + pivot.x * size.x, newPos.y + pivot.y * size.y);
}

// Measured from the top, the pivot lies (1 - pivot.y) of the height down: the same rect with its
// top left at (10, 20) gets its pivot at (110, -30).
void LayoutRectExtensions::SetLeftTopPosition(engine::Node& trans, engine::Vec2 newPos) {
  const engine::Vec2 size = trans.size(), pivot = trans.layout().pivot;
  setLocalXY(trans, newPos.x + pivot.x * size.x, newPos.y - (1 - pivot.y) * size.y);
}

void LayoutRectExtensions::SetRightBottomPosition(engine::Node& trans, engine::Vec2 newPos) {
  const engine::Vec2 size = trans.size(), pivot = trans.layout().pivot;
  setLocalXY(trans, newPos.x - (1 - pivot.x) * size.x, newPos.y + pivot.y * size.y);
}

void LayoutRectExtensions::SetRightTopPosition(engine::Node& trans, engine::Vec2 newPos) {
  const engine::Vec2 size = trans.size(), pivot = trans.layout().pivot;
  setLocalXY(trans, newPos.x - (1 - pivot.x) * size.x, newPos.y - (1 - pivot.y) * size.y);
}

void LayoutRectExtensions::SetSize(engine::Node& trans, engine::Vec2 newSize) {
  const engine::Vec2 pivot = trans.layout().pivot;
  // Taken before either offset changes, since moving one edge already alters the size. Growing a
  // width from 100 to 180 with pivot.x 0.25 moves the left edge out by 20 and the right by 60.
  const engine::Vec2 d = newSize - trans.size();
  trans.setOffsetMin(trans.offsetMin() - engine::Vec2{d.x * pivot.x, d.y * pivot.y});
  trans.setOffsetMax(trans.offsetMax() + engine::Vec2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)});
}

void LayoutRectExtensions::SetWidth(engine::Node& trans, float newSize) { SetSize(trans, {newSize, trans.size().y}); }

void LayoutRectExtensions::SetHeight(engine::Node& trans, float newSize) { SetSize(trans, {trans.size().x, newSize}); }
