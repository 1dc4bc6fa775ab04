#pragma once
// Scenery art drawn for the widest screen it was made for still covers a wider one: the node
// grows (a layout scale, about its pivot, never below its own size) until it spans its parent's
// width, in the frame the parent's shape changes. On the scenery's own node.
#include "engine/Component.h"
#include "engine/Reflect.h"

class CoverWidth : public engine::Component {
 public:
  /// Grows the node now; Update calls it every frame (it is two multiplications).
  void fit();

  void Awake() override { fit(); }
  void Update() override { fit(); }
  static void reflect(engine::TypeBuilder<CoverWidth>&) {}
};
