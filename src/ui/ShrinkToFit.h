#pragma once
// A layer that needs more room than a small screen has shrinks as a whole: its node (filling
// its parent) lays its children out on an area at least `portrait` (on a parent as tall as
// wide or taller) or `landscape` units big, and is scaled down (a layout scale, about the
// middle) to cover just its parent. Where the parent is big enough nothing changes. Follows
// the parent in the frame its shape changes.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Reflect.h"

class ShrinkToFit : public engine::Component {
 public:
  engine::Vec2 portrait{0, 0};
  engine::Vec2 landscape{0, 0};

  /// Lays the node out now; Awake and Update call it.
  void fit();
  /// The scale of the last fit.
  float scale() const { return scale_; }

  void Awake() override { fit(); }
  void Update() override { fit(); }
  static void reflect(engine::TypeBuilder<ShrinkToFit>& t);

 private:
  float scale_ = 1;
};
