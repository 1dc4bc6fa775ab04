#pragma once
// The top of the milk in the pail: an ellipse laid on the fill line of the bucket's milk image
// (a vertical fill from the bottom), as wide as the pail's inside at that height, so the milk
// looks poured in rather than cut off straight. Follows the fill every frame; draws nothing
// while the pail is empty.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class MilkSurface : public engine::Component {
 public:
  engine::Ref<engine::Node> surface;
  /// The fill amount at which the milk stands at the rim.
  float rimFill = 0.9f;
  /// Widths of the pail's inside at the bottom of this node's rect and at the rim, in its units.
  float bottomWidth = 250;
  float rimWidth = 320;
  /// Height over width of the ellipse (the rim's).
  float flatness = 0.625f;

  void Update() override;
  static void reflect(engine::TypeBuilder<MilkSurface>& t);
};
