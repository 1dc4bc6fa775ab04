#pragma once
// Switches the game scene between the game screen and the share menu, captures the share
// picture, and leads back to the main menu. A singleton of the game scene.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "engine/Ui.h"
#include "game/Enums.h"

class MainController : public engine::Component {
 public:
  engine::Ref<engine::Node> shareMenu;
  engine::Ref<engine::Node> gameScreen;
  engine::Ref<engine::Node> gameMenu;
  engine::Ref<engine::Node> tutorMenu;
  engine::Ref<engine::Node> ads;
  Enums::ScreenState currentScreen = Enums::ScreenState::StartScreen;
  static inline engine::Ref<MainController> instance;
  std::vector<Enums::ScreenState> screens;
  bool firstStart = true;
  /// The last captured share picture; empty until the first capture.
  std::shared_ptr<engine::Texture> tex;
  engine::Ref<engine::Image> testImage;
  /// The short web link to the game's store page that ends the share text.
  std::string storeLink;
  /// Raised each time the share menu is asked for, in the frame whose end the picture is
  /// captured in: whatever animates the menu must show the finished card in this frame.
  engine::Event shareMenuShown;

  static MainController* GetInstance() { return instance.get(); }

  void Awake() override;
  void Update() override;

  void ShowScreen(Enums::ScreenState currentScreen);
  void Back();
  void Share();

  /// "img_" and the game time in milliseconds, as a seven-digit general number, points removed.
  static std::string shareFileName(double gameTimeSeconds);
  /// The brag text: the "share" text, the clock, the "appName" text, the hashtag and the link.
  static std::string shareText(const std::string& time, const std::string& link);

  static void reflect(engine::TypeBuilder<MainController>& t);

 private:
  engine::Task CreateTexture();
};
