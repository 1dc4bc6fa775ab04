#pragma once
// Answers a finger on a teat's touch area in the frame it lands: the teat squashes a little
// and a soft sound plays. The pull itself stays the teat's own (DugController): a drag that
// begins sets the teat's stretch from its rest scale, and lifting the finger puts it back.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "game/DugController.h"

class TeatPress : public engine::Component, public engine::PointerDownHandler, public engine::PointerUpHandler {
 public:
  engine::Ref<DugController> teat;
  /// Effect clip of the sound controller.
  std::string sound = "press";
  /// Width and height factors of the teat's rest scale while pressed.
  engine::Vec2 squash{1.1f, 0.9f};

  void OnPointerDown(engine::PointerEventData&) override;
  void OnPointerUp(engine::PointerEventData&) override;
  static void reflect(engine::TypeBuilder<TeatPress>& t);
};
