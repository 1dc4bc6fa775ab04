#pragma once
// A thing on the game screen that a finger can poke (the pail, the sun, a cloud): it squashes
// and wobbles back in the frame of the touch, with a sound if it has one. Scale only; it takes
// no drags, so it never stands in the way of a pull.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class TapWobble : public engine::Component, public engine::PointerDownHandler {
 public:
  /// Effect clip of the sound controller; "" for none.
  std::string sound;
  float amount = 0.12f;
  float seconds = 0.45f;

  void Awake() override;
  void OnPointerDown(engine::PointerEventData&) override;
  static void reflect(engine::TypeBuilder<TapWobble>& t);

 private:
  void pose(float t);
  engine::Vec3 rest_{1, 1, 1};
};
