#pragma once
// Where a laid-out label sits inside its node: shared by drawing and by the link query, so
// that a tap lands on the same pixels that were drawn.
#include "engine/Render.h"
#include "engine/Ui.h"

namespace engine {

/// The label's quad in the node's local units: the layout's pixel size divided by
/// `pixelScale`, aligned inside `localRect` by `alignment`. Overflowing text stays aligned.
inline Rect placeTextLayout(Rect localRect, const TextLayout& layout, float pixelScale, TextAnchor alignment) {
  const float scale = pixelScale > 0 ? pixelScale : 1;
  const float w = static_cast<float>(layout.width) / scale, h = static_cast<float>(layout.height) / scale;
  const int index = static_cast<int>(alignment);
  const int column = index % 3, row = index / 3;  // column: left, centre, right; row: upper, middle, lower
  const float x = column == 0   ? localRect.x
                  : column == 1 ? localRect.x + (localRect.w - w) * 0.5f
                                : localRect.x + localRect.w - w;
  const float y = row == 0   ? localRect.y + localRect.h - h
                  : row == 1 ? localRect.y + (localRect.h - h) * 0.5f
                             : localRect.y;
  return {x, y, w, h};
}

}  // namespace engine
