/*
 * A release on the tile decides everything: a locked tile hands its node name to the dialog and
 * stops there, an open one goes on to Loadgame. The lock flag is settled once in Start and
 * afterwards only read, so after the stored state changes, Unlocker has to run again before this
 * tile acts on it.
 */
#include "game/Selector.h"

#include "ads/AdMobController.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/GlobalObserver.h"
#include "game/popup.h"
#include "sound/SoundController.h"

void Selector::Start() {
  img = node().getComponent<engine::Image>();
  Unlocker();
}

void Selector::Unlocker() {
  auto& prefs = engine::Runtime::get().prefs();
  const std::string& key = node().name();
  if (prefs.hasKey(key)) {
    // Any stored number other than 0 counts as open, and it overrides the value set in the scene.
    isLock = prefs.getInt(key) == 0;
  } else {
    prefs.setInt(key, isLock ? 0 : 1);
  }
  if (lockobject) lockobject->setActive(isLock);
}

void Selector::OnPointerDown(engine::PointerEventData&) {
  if (img) img->color = pressedTint;
}

void Selector::OnPointerUp(engine::PointerEventData&) {
  if (SoundController* sound = SoundController::Instance.get()) sound->Play("click", false);
  if (img) img->color = releasedTint;
  if (isLock) {
    if (popup* dialog = popup::inst.get()) dialog->Init(node().name());
    else engine::log::write("Selector", "'" + node().path() + "' is locked and the scene has no unlock dialog");
    return;
  }
  Loadgame(numberBag);
}

void Selector::Loadgame(int chooseBag) {
  // The number is kept in a static, which outlives this scene, and is set before the load so that
  // the game scene can find it.
  GlobalStats::GlobalObserver::numeric_value = chooseBag;
  engine::Runtime::get().scenes().loadScene(gameSceneIndex);
  AdMobController::countSceneChange();
}

void Selector::reflect(engine::TypeBuilder<Selector>& t) {
  t.field("isLock", &Selector::isLock)
      .field("numberBag", &Selector::numberBag)
      .field("lockobject", &Selector::lockobject)
      .field("img", &Selector::img)
      .op("Unlocker", &Selector::Unlocker)
      .op("Loadgame", &Selector::Loadgame);
}
