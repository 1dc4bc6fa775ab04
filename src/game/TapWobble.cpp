/*
 * A touch ends the running tween, squashes the node at once and plays pose from 0 to 1; each pose
 * starts from the scale saved in Awake, so quick taps do not add up.
 */
#include "game/TapWobble.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "sound/SoundController.h"

void TapWobble::Awake() { rest_ = node().localScale(); }

void TapWobble::pose(float t) {
  // Squashed at once, then a few shrinking swings: wider while lower, narrower while taller.
  const float swing = amount * std::cos(t * 3.14159265f * 3) * (1 - t);
  // With amount 0.12 it starts 1.072 wide and 0.88 tall; at t = 1 the swing is 0, exactly the rest
  // scale.
  node().setLocalScale({rest_.x * (1 + swing * 0.6f), rest_.y * (1 - swing), rest_.z});
}

void TapWobble::OnPointerDown(engine::PointerEventData&) {
  auto& tweens = engine::Runtime::get().tweens();
  tweens.kill(node(), false);
  pose(0);
  tweens
      .to(node(), {0}, {1}, seconds,
          [self = engine::Ref<TapWobble>(this)](const float* t) {
            if (self) self->pose(t[0]);
          })
      .setEase(engine::Ease::Linear);
  if (!sound.empty())
    if (SoundController* s = SoundController::Instance.get()) s->Play(sound, false);
}

void TapWobble::reflect(engine::TypeBuilder<TapWobble>& t) {
  t.field("sound", &TapWobble::sound).field("amount", &TapWobble::amount).field("seconds", &TapWobble::seconds);
}
