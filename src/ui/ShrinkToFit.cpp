/*
 * Picks the minimum size for the parent's orientation and lays the node out larger by the factor
 * it is then scaled down by.
 */
#include "ui/ShrinkToFit.h"

#include <algorithm>

#include "engine/Node.h"

void ShrinkToFit::fit() {
  engine::Node& n = node();
  const engine::Node* parent = n.parent();
  if (!parent) return;
  const engine::Vec2 room = parent->size();
  if (room.x <= 0 || room.y <= 0) return;
  const engine::Vec2 least = room.x > room.y ? landscape : portrait;
  float k = 1;
  if (least.x > room.x) k = std::min(k, room.x / least.x);
  if (least.y > room.y) k = std::min(k, room.y / least.y);
  scale_ = k;
  engine::RectTransform& l = n.layout();
  l.anchorMin = {0, 0};
  l.anchorMax = {1, 1};
  l.pivot = {0.5f, 0.5f};
  l.anchoredPosition = {0, 0};
  // For a least width of 1250 in a room of 1000, k is 0.8 and this adds 250: 1250 * 0.8 covers
  // 1000.
  l.sizeDelta = room * (1 / k) - room;
  l.layoutScale = {k, k};
}

void ShrinkToFit::reflect(engine::TypeBuilder<ShrinkToFit>& t) {
  t.field("portrait", &ShrinkToFit::portrait).field("landscape", &ShrinkToFit::landscape);
}
