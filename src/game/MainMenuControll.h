#pragma once
// The main menu: play runs the drop animation into the choose scene, the other two buttons
// open the store's list of the publisher's games and the privacy policy. The Back key quits.
// The addresses are settings of the scene data.
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class MainMenuControll : public engine::Component {
 public:
  engine::Ref<engine::Button> _Do;
  /// The two links out of the game; the scene data puts them behind the parental gate.
  engine::Ref<engine::Button> _More;
  engine::Ref<engine::Button> _PrivPolice;
  std::string URL_More_Games = "market://search?q=pub:Kelvatro";
  /// A placeholder; the real address comes from the scene data.
  std::string URL_PrivatePolice = "this is URL on Priv police";

  void Start() override;
  void Update() override;

  static void reflect(engine::TypeBuilder<MainMenuControll>& t);

 private:
  void Play();
  void OpenMoreGames();
  void OpenPrivacyPolicy();
};
