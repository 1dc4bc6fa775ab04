#pragma once
// When created, replaces its node's world-space sprite by a row of copies running along the
// world z axis: round(depth) * 1000 of them (halves to even), where depth is the sprite's
// world bounding-box depth, spaced by that depth without the node's own scale. The copies
// hang under the node at unit world scale; the node's own renderer is switched off. A flat
// sprite (no depth) leaves one copy.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/SpriteRenderer.h"

class RepeatImage : public engine::Component {
 public:
  /// The node's own renderer, found when the component is created.
  engine::Ref<engine::SpriteRenderer> sprite;

  void Awake() override;

  static void reflect(engine::TypeBuilder<RepeatImage>& t);
};
