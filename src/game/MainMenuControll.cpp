/*
 * Connects the menu's buttons to their actions once, in Start, and polls the Back key every frame.
 * Each button action plays the click first, then hands over to the drop animation or asks the
 * system to open an address.
 */
#include "game/MainMenuControll.h"

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "game/drop_animation.h"
#include "sound/SoundController.h"

namespace {

void playClick() {
  // Without a SoundController the click is silent and the action still goes on.
  if (SoundController* sound = SoundController::Instance.get()) sound->Play("click", false);
}

}  // namespace

void MainMenuControll::Start() {
  auto& system = engine::Runtime::get().system();
  system.setKeepScreenAwake(true);   // the phone's "never sleep"
  system.requestCameraPermission();  // not waited for; the answer is not used
  // Each listener keeps its own copy of this Ref and tests it, so a click after the menu is gone
  // does nothing. Buttons left unset are skipped.
  const engine::Ref<MainMenuControll> self(this);
  if (_Do)
    _Do->addListener([self] {
      if (self) self->Play();
    });
  if (_More)
    _More->addListener([self] {
      if (self) self->OpenMoreGames();
    });
  if (_PrivPolice)
    _PrivPolice->addListener([self] {
      if (self) self->OpenPrivacyPolicy();
    });
}

void MainMenuControll::Update() {
  auto& runtime = engine::Runtime::get();
  if (runtime.input().keyUp(engine::Key::Back)) runtime.system().quit();
}

void MainMenuControll::Play() {
  playClick();
  // Play loads no scene itself; it only sets the drop animation going.
  if (drop_animation* drop = drop_animation::Instance.get()) drop->Start_droping();
  else engine::log::write("MainMenuControll", "the main menu has no drop_animation; play does nothing");
}

void MainMenuControll::OpenMoreGames() {
  playClick();
  engine::Runtime::get().system().openUrl(URL_More_Games);
}

void MainMenuControll::OpenPrivacyPolicy() {
  playClick();
  engine::Runtime::get().system().openUrl(URL_PrivatePolice);
}

void MainMenuControll::reflect(engine::TypeBuilder<MainMenuControll>& t) {
  t.field("_Do", &MainMenuControll::_Do)
      .field("_More", &MainMenuControll::_More)
      .field("_PrivPolice", &MainMenuControll::_PrivPolice)
      .field("URL_More_Games", &MainMenuControll::URL_More_Games)
      .field("URL_PrivatePolice", &MainMenuControll::URL_PrivatePolice);
}
