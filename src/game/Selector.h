#pragma once
// One animal tile of the choose scene. An open tile starts the game with its animal; a locked
// one shows its padlock and, when tapped, opens the unlock dialog. The lock state lives in the
// preferences under the tile node's name (1 open, 0 locked); the scene's isLock is used only
// on the very first run. The tile reacts to press and release, not to a click.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class Selector : public engine::Component, public engine::PointerDownHandler, public engine::PointerUpHandler {
 public:
  static constexpr engine::Color grey{0.5f, 0.5f, 0.5f, 1};
  static constexpr engine::Color white{1, 1, 1, 1};
  /// Pressed: 0.2 of the way from grey to white. Released: 0.2 of the way from white to grey,
  /// which the tile keeps.
  static constexpr engine::Color pressedTint = engine::lerp(grey, white, 0.2f);
  static constexpr engine::Color releasedTint = engine::lerp(white, grey, 0.2f);
  static constexpr int gameSceneIndex = 3;

  bool isLock = false;
  int numberBag = 0;  ///< the animal's number, counted from 1, in catalogue order
  engine::Ref<engine::Node> lockobject;
  engine::Ref<engine::Image> img;

  void Start() override;
  /// Reads the stored state (storing the scene's first-run state when there is none) and
  /// shows the padlock exactly while the tile is locked.
  void Unlocker();
  /// Records the chosen animal, loads the game scene and counts the scene change.
  void Loadgame(int chooseBag);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

  static void reflect(engine::TypeBuilder<Selector>& t);
};
