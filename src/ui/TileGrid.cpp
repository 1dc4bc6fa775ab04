/*
 * Tries the column counts from one up to the number of shown children, keeps the one giving the
 * largest square, then places each child by its centre, measured from the middle of the rect.
 * Nothing carries over from the previous layout, so running it again on the same input gives the
 * same result.
 */
#include "ui/TileGrid.h"

#include <algorithm>
#include <vector>

#include "engine/Node.h"

void TileGrid::fit() {
  std::vector<engine::Node*> tiles;
  for (const auto& child : node().children())
    if (child->activeSelf()) tiles.push_back(child.get());
  const int n = static_cast<int>(tiles.size());
  const engine::Vec2 area = node().size();
  // Leaving here keeps columns_ and tile_ from the layout before.
  if (n == 0 || area.x <= 0 || area.y <= 0) return;

  // The side a tile gets with `c` columns, before and after the limit.
  auto side = [&](int c) {
    // Rounded up. Three tiles in 1000 x 400 with spacing 60: three columns give min(880 / 3, 400)
    // = 293.3, two give min(470, 170) = 170.
    const int rows = (n + c - 1) / c;
    return std::min((area.x - spacing * static_cast<float>(c - 1)) / static_cast<float>(c),
                    (area.y - spacing * static_cast<float>(rows - 1)) / static_cast<float>(rows));
  };
  int best = 1;
  // Strictly greater, so a tie keeps the fewer columns.
  for (int c = 2; c <= n; ++c)
    if (side(c) > side(best)) best = c;
  // Gaps wider than the rect would make the side negative.
  const float tile = std::max(0.0f, maxTileSize > 0 ? std::min(side(best), maxTileSize) : side(best));
  columns_ = best;
  tile_ = tile;

  const int rows = (n + best - 1) / best;
  const float step = tile + spacing;
  const float blockHeight = static_cast<float>(rows) * tile + static_cast<float>(rows - 1) * spacing;
  for (int i = 0; i < n; ++i) {
    const int row = i / best, column = i % best;
    const int inRow = std::min(best, n - row * best);
    const float rowWidth = static_cast<float>(inRow) * tile + static_cast<float>(inRow - 1) * spacing;
    engine::RectTransform& l = tiles[static_cast<std::size_t>(i)]->layout();
    l.anchorMin = l.anchorMax = l.pivot = {0.5f, 0.5f};
    l.anchoredPosition = {-rowWidth * 0.5f + tile * 0.5f + static_cast<float>(column) * step,
                          blockHeight * 0.5f - tile * 0.5f - static_cast<float>(row) * step};
    l.sizeDelta = {tile, tile};
  }
}

void TileGrid::reflect(engine::TypeBuilder<TileGrid>& t) {
  t.field("spacing", &TileGrid::spacing).field("maxTileSize", &TileGrid::maxTileSize);
}
