/*
 * Turns a screen change into its effects: it shows the menu node, passes the screen on to Manager
 * and, for the share menu, starts a task that copies the drawn card into tex. Share() later sends
 * that picture with a text built around Manager's clock. Control runs both ways, since Manager
 * asks for ShowScreen here and is called back through its own ShowScreen.
 */
#include "game/MainController.h"

#include "ads/AdMobController.h"
#include "engine/Format.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/Manager.h"
#include "localisation/Localization.h"
#include "share/Share.h"
#include "sound/SoundController.h"
#include "ui/SFun.h"

void MainController::Awake() {
  // The first live controller keeps the slot. The slot is static and outlasts the scene, so a
  // later scene's controller can claim it once the old one is gone.
  if (!instance) instance = this;
}

void MainController::Update() {
  if (engine::Runtime::get().input().keyUp(engine::Key::Back)) Back();
}

void MainController::ShowScreen(Enums::ScreenState screen) {
  if (screen == Enums::ScreenState::GameScreen) {
    if (gameMenu) gameMenu->setActive(true);
  } else if (screen == Enums::ScreenState::ShareMenu) {
    if (shareMenu) shareMenu->setActive(true);
    startTask(CreateTexture());
    // CreateTexture begins by waiting for the end of the frame, so what listeners change here is
    // still in the picture.
    shareMenuShown.raise();
  }
  firstStart = false;
  if (Manager* manager = Manager::GetInstance()) manager->ShowScreen(screen);
  else engine::Runtime::get().logOnce("MainController: no Manager", "MainController", "no Manager in the game scene");
  currentScreen = screen;
}

void MainController::Back() {
  if (SoundController* sound = SoundController::Instance.get()) sound->StopAllSrc();
  engine::Runtime::get().scenes().loadScene(1);
  AdMobController::countSceneChange();
}

engine::Task MainController::CreateTexture() {
  co_await engine::endOfFrame();
  auto& runtime = engine::Runtime::get();
  // Every squirt past a full bucket captures again: each fault is said once.
  auto reportOnce = [&runtime](const std::string& message) {
    runtime.logOnce("MainController: " + message, "MainController", message);
  };
  engine::Node* area = SFun::getChildNode(shareMenu.get(), "bg_share");
  if (!area) {
    reportOnce("shareMenu has no node named 'bg_share'; no share picture");
    co_return;
  }
  // The canvas's scale times the area's own, and a small screen's shrink of the menu between
  // them (ShrinkToFit): how large the area is drawn.
  const float s = area->lossyScale().x;
  // The x scale serves both directions, which assumes the area is scaled evenly.
  const engine::Vec2 size = area->size();
  // Taken as the middle of the area: a centre of (400, 300) and a drawn size of 400 by 300 start
  // the read at (200, 150).
  const engine::Vec3 centre = area->worldPosition();
  // The cast drops part pixels: scale 0.5 and size 800 by 601 give 400 by 300.
  const int width = static_cast<int>(s * size.x);
  const int height = static_cast<int>(s * size.y);
  if (width <= 0 || height <= 0) {
    reportOnce("'bg_share' has no area; no share picture");
    co_return;
  }
  auto texture = std::make_shared<engine::Texture>(width, height, "share");
  // Without a drawn frame (headless without a renderer) the picture stays transparent.
  if (!texture->readPixels({centre.x - s * size.x * 0.5f, centre.y - s * size.y * 0.5f, s * size.x, s * size.y}, 0, 0))
    reportOnce("could not read the screen back for the share picture; it stays transparent");
  texture->apply();
  // Replaced only here, so each early exit above keeps the previous picture.
  tex = std::move(texture);
}

std::string MainController::shareFileName(double gameTimeSeconds) {
  // For example, 12.3456 seconds become 12345.6 and the name img_123456.
  const float ms = static_cast<float>(gameTimeSeconds * 1000.0);
  std::string name = "img_";
  for (const char c : engine::formatGeneral(ms))
    if (c != '.') name += c;
  return name;
}

std::string MainController::shareText(const std::string& time, const std::string& link) {
  return Localization::inst.GetString("share") + time + " " + Localization::inst.GetString("appName") + " " +
         "#kelvatro " + link;
}

void MainController::Share() {
  const std::string file = shareFileName(engine::Runtime::get().time());
  const Manager* manager = Manager::GetInstance();
  // Without a Manager the clock part is empty; tex is passed on even if nothing has been captured
  // yet.
  const std::string text = shareText(manager ? manager->time : std::string(), storeLink);
  // The leading colons pick the global class, as plain Share means this method here.
  if (::Share* share = ::Share::Instance.get()) share->OnShareTextWithImage(text, tex, file);
  else engine::log::write("MainController", "no Share in this run; '" + file + "' not shared");
}

void MainController::reflect(engine::TypeBuilder<MainController>& t) {
  t.field("shareMenu", &MainController::shareMenu)
      .field("gameScreen", &MainController::gameScreen)
      .field("gameMenu", &MainController::gameMenu)
      .field("tutorMenu", &MainController::tutorMenu)
      .field("ads", &MainController::ads)
      .field("currentScreen", &MainController::currentScreen)
      .field("screens", &MainController::screens)
      .field("firstStart", &MainController::firstStart)
      .field("testImage", &MainController::testImage)
      .field("storeLink", &MainController::storeLink)
      .op("Back", &MainController::Back)
      .op("Share", &MainController::Share);
}
