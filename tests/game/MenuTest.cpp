// The main menu and the way back: the drop animation into the choose scene, the Back key, the
// licence popup, the two links and a BackHandler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "ads/AdMobController.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Ui.h"
#include "sound/SoundController.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

// Components name the nodes they work on by path, so renaming a node here means changing those
// paths too. Dot "a" starts away from the origin to show that the animation moves it there, and
// the popup's body starts hidden. The Canvas is the third root node, which the BackHandler test
// relies on.
Json menuScene() {
  return Json::parse(R"({"nodes": [
    {"name": "Sound", "components": [{"type": "SoundController", "clip": ["fx/click"]}]},
    {"name": "AdMobController", "components": [{"type": "AdMobController"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "menu", "components": [
        {"type": "MainMenuControll", "_Do": "Canvas/play", "_More": "Canvas/more", "_PrivPolice": "Canvas/privacy",
         "URL_PrivatePolice": "https://example.com/privacy"},
        {"type": "drop_animation", "rect_dot_list": ["Canvas/dots/a", "Canvas/dots/b", "Canvas/dots/c"],
         "disIterectible_list": ["Canvas/play", "Canvas/more"],
         "end_vector_point_value": [[-300, 200, 0], [0, 400, 0], [300, 200, 0]]}]},
      {"name": "dots", "children": [{"name": "a", "rect": {"pos": [50, 50]}}, {"name": "b"}, {"name": "c"}]},
      {"name": "play", "components": [{"type": "Image"}, {"type": "Button"}]},
      {"name": "more", "components": [{"type": "Image"}, {"type": "Button"}]},
      {"name": "privacy", "components": [{"type": "Image"}, {"type": "Button"}]},
      {"name": "licence", "components": [{"type": "Image"},
        {"type": "Button", "onClick": [{"target": "Canvas/popup", "component": "licens_popup", "method": "Initialized"}]}]},
      {"name": "popup", "components": [{"type": "licens_popup", "body_object": "Canvas/popup/body",
        "Close_button": "Canvas/popup/body/x", "Close_button2": "Canvas/popup/body/ok"}], "children": [
        {"name": "body", "active": false, "children": [
          {"name": "x", "components": [{"type": "Image"}, {"type": "Button"}]},
          {"name": "ok", "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]}]})");
}

/// The menu in an asset folder of its own, with a click and three small scenes to load.
struct Menu {
  // Without a system argument the requests to the phone appear as "System:" lines in the log,
  // which some tests read. A passed one must outlive the menu.
  explicit Menu(engine::SystemServices* system = nullptr) {
    sound.addTone("fx/click", 880, 0.5f);
    std::filesystem::create_directories(sound.assetDir() + "/scenes");
    for (const char* name : {"zero", "one", "two"})
      std::ofstream(sound.assetDir() + "/scenes/" + name + ".json") << R"({"nodes": [{"name": ")" << name << R"("}]})";
    WorldOptions options;
    options.assetDir = sound.assetDir();
    options.services.mixer = sound.mixer();
    options.services.system = system;
    world = std::make_unique<World>(menuScene(), options);
    // The index in this list is what the components load: 2 after the play animation and 1 for the
    // BackHandler. The scene files are named after their index, so a wrong load is easy to see.
    world->runtime().scenes().setBuildList({"scenes/zero.json", "scenes/one.json", "scenes/two.json"});
    world->frame();
  }
  engine::Node& node(const std::string& path) { return world->node("Canvas/" + path); }
  engine::Button& button(const std::string& path) { return *node(path).getComponent<engine::Button>(); }
  /// Whether "click" started since the last call.
  bool clicked() {
    engine::AudioSource* click = SoundController::Instance->src.at(0).get();
    const bool playing = click->isPlaying();
    click->stop();
    return playing;
  }
  // Press and release both arrive before the frame, as in a quick tap, and the press must still be
  // noticed in that frame.
  void backKey() {
    world->runtime().input().key(engine::Key::Back, true);
    world->runtime().input().key(engine::Key::Back, false);
    world->frame();
  }
  // The order of these members matters. The log comes first so that it catches lines written while
  // the world starts, and the world comes last so that it is destroyed before the mixer it plays
  // through.
  testsupport::LogLines log;
  SoundFixture sound;
  std::unique_ptr<World> world;
};

}  // namespace

namespace {

/// The system services, recording what the menu asks of them.
struct RecordingSystem final : engine::SystemServices {
  // Keeps each call's value rather than the last one, so a repeated request would show as a longer
  // list.
  std::vector<bool> keepAwake;
  int cameraRequests = 0;
  std::string deviceLanguage() const override { return "English"; }
  void openUrl(const std::string&) override {}
  void quit() override {}
  void setKeepScreenAwake(bool awake) override { keepAwake.push_back(awake); }
  void requestCameraPermission() override { ++cameraRequests; }
  std::string dataDir() const override { return ""; }
};

}  // namespace

// The phone's "never sleep", asked for once as the menu starts, and the camera permission.
TEST(MenuTest, TheMenuKeepsTheScreenAwakeAndAsksForTheCamera) {
  RecordingSystem system;
  Menu menu(&system);
  // More than one frame, so that a request made in each frame instead of once at the start would
  // be caught.
  menu.world->frames(3);
  EXPECT_EQ(system.keepAwake, std::vector<bool>{true});
  EXPECT_EQ(system.cameraRequests, 1);
}

// Follows one press from start to end: the dots are reset and the listed buttons locked at once,
// the dots fly for 0.6 s, and the scene change and its count wait for the last arrival.
TEST(MenuTest, PlayFliesTheDotsOutAndLoadsTheChooseSceneWhenTheLastArrives) {
  Menu m;
  EXPECT_EQ(m.node("dots/a").localPosition(), (engine::Vec3{0, 0, 0})) << "the dots wait at the origin";
  // Given a wrong scale on purpose, to show that the press sets the dots back to 1 before they
  // fly.
  m.node("dots/b").setLocalScale({2, 2, 2});
  // Starts at 1 so that this scene change becomes the second one, the one that asks for an
  // interstitial.
  AdMobController::Instance->loadingsCount = 1;
  m.button("play").OnPointerClick(*std::make_unique<engine::PointerEventData>());
  EXPECT_TRUE(m.clicked());
  EXPECT_EQ(m.node("dots/b").localScale(), (engine::Vec3{1, 1, 1}));
  EXPECT_FALSE(m.button("play").interactable);
  EXPECT_FALSE(m.button("more").interactable);
  EXPECT_TRUE(m.button("privacy").interactable) << "only the listed buttons";
  // The number of running tweens is compared before and after a second press, because a restarted
  // flight would add to it.
  const int tweens = m.world->runtime().tweens().count();
  m.button("play").OnPointerClick(*std::make_unique<engine::PointerEventData>());
  EXPECT_EQ(m.world->runtime().tweens().count(), tweens) << "a second press does nothing";

  m.world->frames(18);  // 0.3 s
  const engine::Vec3 half = m.node("dots/c").localPosition();
  EXPECT_GT(half.x, 0);
  EXPECT_LT(half.x, 300);
  EXPECT_FALSE(m.world->runtime().scenes().hasPendingLoad());
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 1) << "counted only when the last dot arrives";
  // One frame short of the end the dots are practically in place: c is near its listed end point
  // (300, 200) and a has shrunk to 0.8. Still nothing may have been counted or loaded.
  m.world->frames(17);  // 35 of the 36 frames of 0.6 s
  EXPECT_NEAR(m.node("dots/c").localPosition().x, 300, 0.5f);
  EXPECT_NEAR(m.node("dots/c").localPosition().y, 200, 0.5f);
  EXPECT_NEAR(m.node("dots/a").localScale().x, 0.8f, 1e-3f);
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 1);
  // The 36th frame completes 0.6 s; the count and the scene change both happen within it.
  m.world->frame();
  EXPECT_EQ(m.world->runtime().scenes().activeSceneIndex(), 2);
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 2);
  EXPECT_TRUE(m.log.contains("Ads: scene change 2 counted: interstitial asked"));
}

// Back does not close the open popup first; it quits from the menu in either state.
TEST(MenuTest, TheBackKeyQuitsTheMenuAlsoWhileTheLicenceIsOpen) {
  Menu m;
  m.button("licence").click();
  ASSERT_TRUE(m.node("popup/body").activeSelf());
  m.backKey();
  EXPECT_TRUE(m.world->runtime().quitRequested());
}

TEST(MenuTest, TheLicenceOpensAndEitherButtonClosesItWithAClick) {
  Menu m;
  for (const char* close : {"popup/body/x", "popup/body/ok"}) {
    m.button("licence").click();
    EXPECT_TRUE(m.node("popup/body").activeSelf());
    // Reading the click here also stops it, so the check after closing hears the close button's
    // own sound.
    EXPECT_TRUE(m.clicked());
    m.button(close).click();
    EXPECT_FALSE(m.node("popup/body").activeSelf()) << close;
    EXPECT_TRUE(m.clicked()) << close;
  }
}

TEST(MenuTest, TheLinksOpenTheStoreAndThePolicyAddressWithAClick) {
  Menu m;
  EXPECT_TRUE(m.log.contains("System: camera permission requested"));
  // The store link is not part of the scene data, while the policy address comes from the
  // URL_PrivatePolice field in menuScene.
  m.button("more").click();
  EXPECT_TRUE(m.clicked());
  m.button("privacy").click();
  EXPECT_TRUE(m.log.contains("System: open URL 'market://search?q=pub:Kelvatro'"));
  EXPECT_TRUE(m.log.contains("System: open URL 'https://example.com/privacy'"));
}

// The tap and the key must lead to the same result: a click, scene 1 and one counted change.
TEST(MenuTest, ABackHandlerLoadsItsSceneOnATapOrTheBackKeyAndCountsTheChange) {
  for (bool key : {false, true}) {
    Menu m;
    Json back = Json::parse(R"({"name": "back", "components": [{"type": "Image"}, {"type": "Button"},
                                {"type": "BackHandler", "Index": 1}]})");
    Json scene = menuScene();
    // The sound and ad nodes stay in the scene, since the handler's click and count depend on
    // them. Replacing the canvas children removes the main menu, whose own answer to Back is to
    // quit.
    scene["nodes"][2]["children"] = Json::array({back});  // the canvas holds only the way back
    std::string error;
    // Loading this scene directly is not counted as a change, so the 1 expected below comes from
    // the BackHandler alone.
    ASSERT_TRUE(m.world->runtime().scenes().loadSceneFromJson(scene, "choose.json", &error)) << error;
    m.world->frame();
    if (key) m.backKey();
    else m.button("back").click();
    EXPECT_TRUE(m.clicked()) << key;
    m.world->frame();
    EXPECT_EQ(m.world->runtime().scenes().activeSceneIndex(), 1) << key;
    EXPECT_EQ(AdMobController::Instance->loadingsCount, 1) << key;
  }
}
