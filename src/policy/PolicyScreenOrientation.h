#pragma once
// Picks the policy window's layout from the screen's shape: landscape on a screen wider than
// tall, portrait otherwise; and swaps the layout when the screen turns.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "policy/PolicyManager.h"

namespace PolicyPopup {

class PolicyScreenOrientation : public engine::Component {
 public:
  engine::Ref<PolicyManager> manager;

  static PolicyViewOrientation orientationFor(engine::Vec2 screenPixels);

  /// Runs before the gate's first frame, so the gate shows the right layout from the start.
  void Awake() override;
  void Update() override;
  static void reflect(engine::TypeBuilder<PolicyScreenOrientation>& t);
};

}  // namespace PolicyPopup
