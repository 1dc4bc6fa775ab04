/*
 * Sends a button click and the Back key down one path: both end in Back(), which plays the click,
 * loads the scene and counts the change.
 */
#include "game/BackHandler.h"

#include "ads/AdMobController.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "sound/SoundController.h"

void BackHandler::Start() {
  auto* button = node().getComponent<engine::Button>();
  if (!button) {
    engine::log::write("BackHandler", "'" + node().path() + "' has no button; only the Back key leads back");
    return;
  }
  // The listener tests a Ref instead of using a bare this, so a click that comes after this
  // component is gone does nothing.
  const engine::Ref<BackHandler> self(this);
  button->addListener([self] {
    if (self) self->Back();
  });
}

void BackHandler::Update() {
  if (engine::Runtime::get().input().keyUp(engine::Key::Back)) Back();
}

void BackHandler::Back() {
  if (SoundController* sound = SoundController::Instance.get()) sound->Play("click", false);
  engine::Runtime::get().scenes().loadScene(Index);
  AdMobController::countSceneChange();
}

void BackHandler::reflect(engine::TypeBuilder<BackHandler>& t) { t.field("Index", &BackHandler::Index); }
