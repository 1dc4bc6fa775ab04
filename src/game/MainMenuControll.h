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
  /// The two links out of the game. Scene data may leave them empty and bind a parental
  /// gate's confirmation to OpenMoreGames / OpenPrivacyPolicy instead.
  engine::Ref<engine::Button> _More;
  engine::Ref<engine::Button> _PrivPolice;
  std::string URL_More_Games = "market://search?q=pub:Kelvatro";
  /// A placeholder; the real address comes from the scene data.
  std::string URL_PrivatePolice = "this is URL on Priv police";

  void Start() override;
  void Update() override;

  /// Plays "click" and opens URL_More_Games with the system.
  void OpenMoreGames();
  /// Plays "click" and opens URL_PrivatePolice with the system.
  void OpenPrivacyPolicy();

  static void reflect(engine::TypeBuilder<MainMenuControll>& t);

 private:
  void Play();
};
