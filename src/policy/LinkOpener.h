#pragma once
// Opens the link of the rich text label on its node that a click lands on. A link smaller
// than a finger answers taps within 48 dp around it.
#include "engine/Component.h"
#include "engine/Reflect.h"

namespace PolicyPopup {

class LinkOpener : public engine::Component, public engine::PointerClickHandler {
 public:
  void OnPointerClick(engine::PointerEventData& eventData) override;
  static void reflect(engine::TypeBuilder<LinkOpener>&) {}
};

}  // namespace PolicyPopup
