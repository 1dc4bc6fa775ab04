#pragma once
// Opens the link of the rich text label on its node that a click lands on, with the system,
// through the parental gate when the scene gives one. A link smaller than a finger answers
// taps within 48 dp around it.
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

namespace PolicyPopup {

class LinkOpener : public engine::Component, public engine::PointerClickHandler {
 public:
  /// The grown-ups' check in front of the link (scene data); absent: the link opens at once.
  engine::Ref<engine::ClickGate> gate;

  void OnPointerClick(engine::PointerEventData& eventData) override;
  static void reflect(engine::TypeBuilder<LinkOpener>& t) { t.field("gate", &LinkOpener::gate); }
};

}  // namespace PolicyPopup
