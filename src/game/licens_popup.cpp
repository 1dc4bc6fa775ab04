/*
 * Shows and hides one panel with a click sound each way: Awake connects both close buttons to the
 * same close, and Initialized opens the panel.
 */
#include "game/licens_popup.h"

#include "engine/Node.h"
#include "sound/SoundController.h"

namespace {

void playClick() {
  if (SoundController* sound = SoundController::Instance.get()) sound->Play("click", false);
}

}  // namespace

void licens_popup::Awake() {
  Instance = this;
  const engine::Ref<licens_popup> self(this);
  // Either button may be left unset; the popup then closes by the other.
  for (auto* button : {Close_button.get(), Close_button2.get()})
    if (button)
      button->addListener([self] {
        // The listener holds a Ref, not a bare this, and does nothing once the popup is gone.
        if (self) self->close();
      });
}

void licens_popup::Initialized() {
  playClick();
  if (body_object) body_object->setActive(true);
}

void licens_popup::close() {
  playClick();
  if (body_object) body_object->setActive(false);
}

void licens_popup::reflect(engine::TypeBuilder<licens_popup>& t) {
  t.field("body_object", &licens_popup::body_object)
      .field("Close_button", &licens_popup::Close_button)
      .field("Close_button2", &licens_popup::Close_button2)
      .op("Initialized", &licens_popup::Initialized);
}
