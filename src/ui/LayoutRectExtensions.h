#pragma once
// Reading and changing a node's layout rect: size, pivot, anchors and corner positions.
// Positions are local positions (the pivot's place in the parent's space) and keep the
// node's local z; sizes are the rect's current width and height, whatever its anchors.
#include "engine/Math.h"

namespace engine {
class Node;
}

class LayoutRectExtensions {
 public:
  static void SetDefaultScale(engine::Node& trans);
  /// Pivot, anchor min and anchor max all become `aVec`.
  static void SetPivotAndAnchors(engine::Node& trans, engine::Vec2 aVec);
  static engine::Vec2 GetSize(const engine::Node& trans);
  static float GetWidth(const engine::Node& trans);
  static float GetHeight(const engine::Node& trans);
  static void SetPositionOfPivot(engine::Node& trans, engine::Vec2 newPos);
  static void SetLeftBottomPosition(engine::Node& trans, engine::Vec2 newPos);
  static void SetLeftTopPosition(engine::Node& trans, engine::Vec2 newPos);
  static void SetRightBottomPosition(engine::Node& trans, engine::Vec2 newPos);
  static void SetRightTopPosition(engine::Node& trans, engine::Vec2 newPos);
  /// Grows or shrinks the rect around its pivot: a pivot of (0, 0) grows it right and up only.
  static void SetSize(engine::Node& trans, engine::Vec2 newSize);
  static void SetWidth(engine::Node& trans, float newSize);
  static void SetHeight(engine::Node& trans, float newSize);
};
