// Screen flow of the game scene: the two handled screens, Back, the share picture and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "platform/sdl/SdlPlatform.h"
#include "sound/SoundController.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

// The underscore belongs to the node's name. Paths of nodes below it are formed by appending "/"
// and the rest.
const std::string kShare = "Canvas/gameMenu/share_";

}  // namespace

// The three values are first set against the expected result, so the test sees what ShowScreen
// changes. It shows the game menu and resets the Manager, but does not hide a share menu that is
// already open.
TEST(MainControllerTest, GameScreenShowsTheGameMenuAndLeavesTheShareMenu) {
  World w(gameScene(Json::array(), Json::array()));
  w.frame();
  MainController& c = w.mainController();
  EXPECT_FALSE(c.firstStart);
  EXPECT_EQ(c.currentScreen, Enums::ScreenState::GameScreen);
  w.node("Canvas/gameMenu").setActive(false);
  w.node(kShare).setActive(true);
  w.manager().timer = 30;
  c.ShowScreen(Enums::ScreenState::GameScreen);
  EXPECT_TRUE(w.node("Canvas/gameMenu").activeSelf());
  EXPECT_TRUE(w.node(kShare).activeSelf());
  EXPECT_EQ(w.manager().timer, 0) << "the milking game is reset";
}

// ShopMenu has no handling of its own: currentScreen changes, while the share menu, the clock and
// the running tasks stay as they were. The timer is set to 30 so that a reset would be noticed.
TEST(MainControllerTest, UnhandledScreensOnlyRecordTheValue) {
  World w(gameScene(Json::array(), Json::array()));
  w.frame();
  MainController& c = w.mainController();
  w.manager().timer = 30;
  c.ShowScreen(Enums::ScreenState::ShopMenu);
  EXPECT_EQ(c.currentScreen, Enums::ScreenState::ShopMenu);
  EXPECT_FALSE(w.node(kShare).activeSelf());
  EXPECT_FALSE(w.manager().mainScreen);
  EXPECT_EQ(w.manager().timer, 30);
  EXPECT_EQ(c.runningTaskCount(), 0);
}

// ShowScreen stops the clock at once but leaves the picture to a task that finishes at the end of
// the frame. Until then tex is null and one task is counted; after the next frame the texture
// exists and the count is back to 0.
TEST(MainControllerTest, ShareMenuCapturesTheBgShareAreaAtTheEndOfTheFrame) {
  // bg_share is 300 x 200 layout units; the canvas scale multiplies it.
  // A scale of 1.999 makes 599.7 x 399.8 pixels: the texture keeps the whole ones.
  const std::pair<engine::Vec2, engine::Vec2> cases[] = {
      {{1080, 1920}, {300, 200}}, {{2160, 3840}, {600, 400}}, {{2158.92f, 3838.08f}, {599, 399}}};
  // The layout is 1080 units wide, so a screen 2160 wide has a canvas scale of 2 and the 300 x 200
  // area becomes 600 x 400 pixels.
  for (const auto& [screen, picture] : cases) {
    WorldOptions options;
    options.screen = screen;
    World w(gameScene(Json::array(), Json::array()), options);
    w.frame();
    MainController& c = w.mainController();
    c.ShowScreen(Enums::ScreenState::ShareMenu);
    EXPECT_TRUE(w.manager().mainScreen);
    EXPECT_EQ(c.runningTaskCount(), 1);
    EXPECT_EQ(c.tex, nullptr);
    w.frame();
    ASSERT_NE(c.tex, nullptr);
    EXPECT_EQ(c.tex->width(), static_cast<int>(picture.x)) << screen.x;
    EXPECT_EQ(c.tex->height(), static_cast<int>(picture.y)) << screen.x;
    // Four bytes are kept for each pixel, so the 300 x 200 picture holds 240000 bytes.
    EXPECT_EQ(c.tex->pixels().size(), static_cast<std::size_t>(picture.x * picture.y * 4));
    EXPECT_EQ(c.runningTaskCount(), 0);
  }
}

// Each of the two rounds asks for a capture that cannot be read back. The message still appears
// once, so a repeated failure does not fill the log.
TEST(MainControllerTest, ACaptureWithoutARenderedScreenIsSaidOnce) {
  testsupport::LogLines log;
  World w(gameScene(Json::array(), Json::array()));  // no renderer: nothing to read back
  w.frame();
  for (int n = 0; n < 2; ++n) {
    w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
    w.frame();
  }
  // The texture is made even when the read fails, so code that uses tex after a capture still
  // finds an object.
  ASSERT_NE(w.mainController().tex, nullptr);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
                       "MainController: could not read the screen back for the share picture; it stays transparent"),
            1);
}

// Runs once from the game screen and once with the share menu open, because Back must do the same
// in both: silence the effect and the music, then load the menu scene.
TEST(MainControllerTest, BackKeyStopsAllSoundAndLoadsTheMainMenuFromAnyScreen) {
  for (bool onShareMenu : {false, true}) {
    // Declared before the World, and so destroyed after it, because the world keeps using the
    // fixture's mixer until it ends.
    SoundFixture sound;
    sound.addTone("fx/click", 440, 1.0f);
    sound.addTone("music/music", 220, 1.0f);
    std::filesystem::create_directories(sound.assetDir() + "/scenes");
    for (const char* scene : {"zero", "menu"}) {
      // The temporary stream closes at the end of this statement, so the file is complete before a
      // scene load reads it.
      std::ofstream(sound.assetDir() + "/scenes/" + scene + ".json")
          << R"({"nodes": [{"name": ")" << scene << R"("}]})";
    }
    WorldOptions options;
    options.assetDir = sound.assetDir();
    options.services.mixer = sound.mixer();
    World w(gameScene(Json::array(), Json::array(), {{"clip", {"fx/click"}}, {"clip_music", {"music/music"}}}),
            options);
    // Scenes are loaded by their place in this list. The menu stands at index 1, behind a "zero"
    // scene, so the test can tell a load of the menu from a load of the first entry.
    w.runtime().scenes().setBuildList({"scenes/zero.json", "scenes/menu.json"});
    w.frame();
    // The reference is read again after the scene change, so this object has to outlive the game
    // scene, unlike the MainController, whose instance is null by then.
    SoundController& c = *SoundController::Instance;
    c.Play("click", false);
    // The music plays without having been asked for here. This has to hold first, or the later
    // check that it is silent would prove nothing.
    ASSERT_TRUE(c.src_music[0]->isPlaying());
    if (onShareMenu) w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
    w.runtime().input().key(engine::Key::Back, true);
    w.frame();
    w.runtime().input().key(engine::Key::Back, false);
    w.frame();
    EXPECT_FALSE(c.src[0]->isPlaying());
    EXPECT_FALSE(c.src_music[0]->isPlaying());
    EXPECT_EQ(w.runtime().scenes().activeSceneIndex(), 1) << onShareMenu;
    EXPECT_NE(w.runtime().scenes().activeScene()->find("menu"), nullptr);
    EXPECT_EQ(MainController::GetInstance(), nullptr) << "the controller went with its scene";
  }
}

// Loading the game scene over itself must leave the instance pointing at the new controller, not
// at null or the old one. The frame afterwards shows that the new controller also starts up and
// sets its screen.
TEST(MainControllerTest, GameSceneLoadedAgainGetsAWorkingInstance) {
  World w(gameScene(Json::array(), Json::array()));
  w.frame();
  // Kept for comparing addresses. Its controller leaves with the old scene, so the pointer must
  // not be followed after the load.
  MainController* first = &w.mainController();
  std::string error;
  ASSERT_TRUE(w.runtime().scenes().loadSceneFromJson(gameScene(Json::array(), Json::array()), "again.json", &error))
      << error;
  MainController* second = MainController::GetInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  w.frame();
  EXPECT_EQ(second->currentScreen, Enums::ScreenState::GameScreen);
  EXPECT_EQ(Manager::GetInstance()->mainScreen, false);
}

TEST(MainControllerTest, ShareTextAndFileName) {
  World w(gameScene(Json::array(), Json::array()));
  EXPECT_EQ(MainController::shareText("01:23", "https://example.test/m"),
            "I milked a bucket of milk for 01:23 in the app Moolark #kelvatro https://example.test/m");
  // The expected names fit seconds times 1000, written with up to seven significant digits and
  // without the decimal point. So 12.3456 gives 12345.6 and then 123456, and 12345.68 gives
  // 1.234568E+07 and then 1234568E+07.
  const std::pair<double, const char*> names[] = {
      {12.3456, "img_123456"}, {12345.68, "img_1234568E+07"}, {0.0, "img_0"}, {2.0, "img_2000"}};
  for (const auto& [seconds, name] : names) EXPECT_EQ(MainController::shareFileName(seconds), name) << seconds;
}

// shareText is static and takes its language from the running world, so the Russian world has to
// exist before the call. The blanks are compared exactly; the English text has one at the same
// place.
TEST(MainControllerTest, RussianShareTextHasTwoBlanksBeforeTheHashtag) {
  WorldOptions options;
  options.language = "Russian";
  World w(gameScene(Json::array(), Json::array()), options);
  EXPECT_EQ(MainController::shareText("01:23", "L"), "Я надоил ведро молока за 01:23 в приложении Мулярк  #kelvatro L");
}

// Uses the real drawing path without a window, so the picture can be compared with the screen byte
// by byte. The platform is declared outside the block and outlives the world attached to it.
TEST(MainControllerTest, SharePictureHoldsTheDrawnCardFromTheFinishedFrame) {
  platform::SdlPlatform sdl;
  const testsupport::TempDir data("capture");
  // openHeadless returns an error text, and an empty one means success.
  ASSERT_EQ(openHeadless(sdl, data.path.string()), "");
  {
    WorldOptions world;
    // Half of the 1080 x 1920 layout, which gives the canvas scale of 0.5 used for the expected
    // sizes below.
    world.screen = {540, 960};
    world.services = sdl.services();
    World w(shippedGameScene(), world);
    sdl.attach(w.runtime());
    w.frame();
    MainController& c = w.mainController();
    c.ShowScreen(Enums::ScreenState::ShareMenu);
    w.frame();
    ASSERT_NE(c.tex, nullptr);
    EXPECT_EQ(c.tex->width(), 430);  // the 860 x 800 card at canvas scale 0.5
    EXPECT_EQ(c.tex->height(), 400);
    std::vector<std::uint8_t> screen;
    // Reads the same rectangle from the frame that was just finished. No further frame may run
    // between the capture and this read, or the two could differ.
    ASSERT_TRUE(w.runtime().readScreenPixels(w.node(kShare + "/card/bg_share").worldRect(), screen));
    EXPECT_EQ(c.tex->pixels(), screen);
    // Two blank pictures would also be equal, so the sum rules out that both the capture and the
    // screen hold nothing but zeros.
    long long sum = 0;
    for (std::uint8_t v : c.tex->pixels()) sum += v;
    EXPECT_GT(sum, 0) << "the card was drawn before the capture";
  }
}

namespace {

/// The game scene whose share menu also carries the two components of its own: a label kept
/// by textScoreOnShare and a picture set by share_change_image from the three portraits.
Json shareMenuScene() {
  Json scene = gameScene(Json::array(), Json::array());
  Json* shareMenu = nullptr;
  // The indexes follow the node order that gameScene builds: the third root node, then its second
  // child. They have to be changed together with that order, since share_ is searched for at this
  // place alone.
  for (Json& child : scene["nodes"][2]["children"][1]["children"])
    if (child["name"] == "share_") shareMenu = &child;
  (*shareMenu)["children"].push_back(Json::parse(R"({"name": "extras", "children": [
      {"name": "label", "components": [{"type": "Text"},
        {"type": "textScoreOnShare", "thisText": "Canvas/gameMenu/share_/extras/label"}]},
      {"name": "portrait", "components": [{"type": "Image"},
        {"type": "share_change_image", "share_image": "Canvas/gameMenu/share_/extras/portrait",
         "sp_list": ["animals/cow/portrait", "animals/goat/portrait", "animals/sheep/portrait"]}]}]})"));
  return scene;
}

}  // namespace

TEST(MainControllerTest, TheShareMenuSaysMyTimeWithoutAColonInEveryLanguage) {
  for (const char* language : {"English", "Russian"}) {
    WorldOptions options;
    options.language = language;
    World w(shareMenuScene(), options);
    w.frame();
    w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
    // Set by hand after ShowScreen, which has stopped the clock; a running clock would write its
    // own time over it. The label reads the value again in each frame, so the second time appears
    // as well.
    w.manager().time = "01:23";
    w.frame();
    EXPECT_EQ(w.node(kShare + "/extras/label").getComponent<engine::Text>()->text, "My time 01:23") << language;
    w.manager().time = "01:24";
    w.frame();
    EXPECT_EQ(w.node(kShare + "/extras/label").getComponent<engine::Text>()->text, "My time 01:24") << "every frame";
  }
}

TEST(MainControllerTest, TheSharePictureIsTheChosenAnimalsAndTheFirstForANumberOutsideTheList) {
  testsupport::LogLines log;
  // The chosen animal is a static value shared by the tests of this program, so it is saved here
  // and put back at the end.
  const int saved = GlobalStats::GlobalObserver::numeric_value;
  // The number counts from 1: 1 is the first entry of sp_list and 3 the last. Both 0, just below
  // the range, and 4, just above it, fall back to the first picture.
  const std::pair<int, const char*> cases[] = {{1, "animals/cow/portrait"},
                                               {2, "animals/goat/portrait"},
                                               {3, "animals/sheep/portrait"},
                                               {0, "animals/cow/portrait"},
                                               {4, "animals/cow/portrait"}};
  for (const auto& [animal, sprite] : cases) {
    // Set before the scene is built, so the share components find the number in place whenever
    // they read it.
    GlobalStats::GlobalObserver::numeric_value = animal;
    World w(shareMenuScene());
    w.frame();
    w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
    w.frame();
    const auto& shown = w.image(kShare + "/extras/portrait").sprite;
    ASSERT_NE(shown, nullptr) << animal;
    EXPECT_EQ(shown->path, sprite) << animal;
  }
  EXPECT_TRUE(log.contains("share_change_image: animal number 4 has no picture; showing the first"));
  GlobalStats::GlobalObserver::numeric_value = saved;
}
