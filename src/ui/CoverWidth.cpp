/*
 * Scales a node up to its parent's width.
 */
#include "ui/CoverWidth.h"

#include <algorithm>

#include "engine/Node.h"

void CoverWidth::fit() {
  engine::Node& n = node();
  const engine::Node* parent = n.parent();
  const float own = n.size().x;
  if (!parent || own <= 0) return;
  // A parent 2000 wide over a node 1600 wide gives 1.25.
  const float k = std::max(1.0f, parent->size().x / own);
  n.layout().layoutScale = {k, k};
}
