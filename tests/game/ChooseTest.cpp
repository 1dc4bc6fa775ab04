// The choose scene's parts: a tile's stored lock, its press feedback and choice, the unlock
// dialog, and the rewarded video that opens a tile for good.
#include <gtest/gtest.h>

#include "FakeAds.h"
#include "GameWorld.h"
#include "ads/AdMobController.h"
#include "ads/ShowQuilloAd.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/GlobalObserver.h"
#include "game/Selector.h"
#include "game/popup.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

// Plays the choose scene against a FakeAds, mostly on a small scene built here and at the end on
// the shipped one. The node name tile_sheep ties the parts together: it is the preference key of
// the lock, the name the dialog remembers and the argument of ShowAd. A tap on a locked tile opens
// the dialog, its do button asks for the video, and a finished video clears the lock and stores 1.
// An open tile instead stores its number in the static numeric_value and loads the game scene. The
// first frame has to run before a test reads the tile, since the stored state is applied there.
const std::string kTile = "Canvas/tile_sheep";
const std::string kPanel = "Canvas/dialog/panel";

/// One tile (sheep, number 3) under a canvas, the unlock dialog, and the ad components.
Json chooseScene(bool locked, const std::string& theme = "white", Json quillo = Json::object()) {
  // The caller passes only the fields it wants to set on the ad component; the type is added here.
  quillo["type"] = "ShowQuilloAd";
  const Json image = {{"type", "Image"}};
  const std::string d = "Canvas/dialog/panel/bg/";
  Json tile = {{"name", "tile_sheep"},
               {"rect", {{"size", {300, 300}}}},
               {"components",
                {image, {{"type", "Selector"}, {"isLock", locked}, {"numberBag", 3}, {"lockobject", kTile + "/lock"}}}},
               {"children", {{{"name", "lock"}}}}};
  // The panel starts inactive, so a test that finds it active knows that something opened it.
  Json dialog = Json::parse(R"({"name": "dialog", "children": [{"name": "panel", "active": false, "children": [
      {"name": "bg", "components": [{"type": "Image"}], "children": [
        {"name": "text", "components": [{"type": "Text"}]},
        {"name": "do", "components": [{"type": "Image"}, {"type": "Button"}]},
        {"name": "close", "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]})");
  // These are full paths from the root, so renaming a node in the tree above means changing them
  // here and in kPanel too.
  dialog["components"] = {{{"type", "popup"},
                           {"PopUpColor", theme},
                           {"do_", d + "do"},
                           {"close_", d + "close"},
                           {"DescriptionText", d + "text"},
                           {"bg_", "Canvas/dialog/panel/bg"},
                           {"StatObj", kPanel}}};
  // The ad controller is part of the scene because the tests read its count of scene changes to
  // tell a choice from a mere tap.
  return {{"nodes",
           {adsControllerNode(),
            {{"name", "ShowQuilloAd"}, {"components", {quillo}}},
            {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {tile, dialog}}}}}};
}

// Only the fake's address goes into the options, so the fake must outlive the World built from
// them.
WorldOptions with(FakeAds& ads) {
  WorldOptions o;
  o.services.ads = &ads;
  return o;
}

// Looks the tile up anew on each call, so it stays usable after a scene load has replaced the
// node. The node must exist and carry a Selector.
Selector& tileOf(World& w) { return *w.node(kTile).getComponent<Selector>(); }

}  // namespace

TEST(ChooseTest, TheStoredStateDecidesAndTheSceneOnlyOnAFreshInstall) {
  struct Case {
    bool sceneLocked;
    std::optional<int> stored;
    bool locked;
    int storedAfter;
  };
  // With nothing stored, the scene's flag is taken and written back as 0 for locked or 1 for open.
  // Otherwise the stored value wins and stays as it was: only 0 locks, so 2 and -1 both open a
  // tile that the scene marks locked.
  const Case cases[] = {{true, std::nullopt, true, 0}, {false, std::nullopt, false, 1},
                        {true, 1, false, 1},           {false, 0, true, 0},
                        {true, 2, false, 2},           {true, -1, false, -1}};
  for (const Case& c : cases) {
    FakeAds ads;
    World w(chooseScene(c.sceneLocked), with(ads));
    // Has to be stored before the first frame, because the tile reads its state there.
    if (c.stored) w.runtime().prefs().setInt("tile_sheep", *c.stored);
    w.frame();
    const std::string what = std::string(c.sceneLocked ? "locked" : "open") + " in the scene, stored " +
                             (c.stored ? std::to_string(*c.stored) : "nothing");
    EXPECT_EQ(tileOf(w).isLock, c.locked) << what;
    EXPECT_EQ(w.node(kTile + "/lock").activeSelf(), c.locked) << what;
    // The fallback 99 tells a key that was never written apart from a stored 0.
    EXPECT_EQ(w.runtime().prefs().getInt("tile_sheep", 99), c.storedAfter) << what;
  }
}

namespace {

/// Keeps the colour an image has in each frame's Update, while the image lives.
struct TintSeen final : engine::Component {
  engine::Ref<engine::Image> image;
  engine::Color color;
  void Update() override {
    // Once the tile's scene is gone the reference tests false, and color keeps the last value
    // seen.
    if (image) color = image->color;
  }
};

}  // namespace

TEST(ChooseTest, PressAndReleaseTintTheTileAndAnOpenTileStartsTheGameWithItsAnimal) {
  const int saved = GlobalStats::GlobalObserver::numeric_value;
  // Starts from a number other than the tile's 3, so the check at the end proves that the tile
  // wrote it.
  GlobalStats::GlobalObserver::numeric_value = 1;
  FakeAds ads;
  World w(chooseScene(false), with(ads));
  // The tile loads the game scene by its build index, so the shipped list has to be in place.
  useShippedBuildList(w.runtime());
  w.frame();
  const engine::Rect r = w.node(kTile).worldRect();
  const engine::Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
  w.runtime().input().pointer({engine::PointerInput::Type::Down, 0, centre});
  w.frame();
  EXPECT_EQ(w.image(kTile).color, (engine::Color{0.6f, 0.6f, 0.6f, 1})) << "answered in the frame of the press";
  // The tile's colour as the frame of the release sees it, before the game scene replaces it.
  auto* seen =
      w.runtime().scenes().persistentScene().addRoot(std::make_unique<engine::Node>("seen"))->addComponent<TintSeen>();
  // The watcher sits in the persistent scene, so it is still there to be read after the load has
  // removed the tile.
  seen->image = &w.image(kTile);
  // Released away from the tile: the release still belongs to it.
  w.runtime().input().pointer({engine::PointerInput::Type::Up, 0, {centre.x + 400, centre.y}});
  // This single frame handles the release, lets the watcher see the tint and brings in the game
  // scene. The tile no longer exists when it returns, which is why the colour is read from the
  // watcher.
  w.runtime().runFrame(1.0f / 60);
  EXPECT_EQ(seen->color, (engine::Color{0.9f, 0.9f, 0.9f, 1})) << "the released tint";
  EXPECT_EQ(GlobalStats::GlobalObserver::numeric_value, 3);
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 1);
  EXPECT_EQ(w.runtime().scenes().activeSceneIndex(), 3) << "the game scene";
  GlobalStats::GlobalObserver::numeric_value = saved;
}

TEST(ChooseTest, ALockedTileOpensTheDialogAndChangesNothingElse) {
  const int saved = GlobalStats::GlobalObserver::numeric_value;
  // The tile would write 3 if it were chosen, so a number still at 1 shows that no choice was
  // made.
  GlobalStats::GlobalObserver::numeric_value = 1;
  FakeAds ads;
  World w(chooseScene(true), with(ads));
  w.frame();
  w.tap(kTile);
  EXPECT_EQ(w.image(kTile).color, (engine::Color{0.9f, 0.9f, 0.9f, 1})) << "the tile keeps the released tint";
  EXPECT_TRUE(w.node(kPanel).activeSelf());
  EXPECT_EQ(popup::inst->tempName, "tile_sheep");
  EXPECT_EQ(GlobalStats::GlobalObserver::numeric_value, 1);
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 0);
  EXPECT_FALSE(w.runtime().scenes().hasPendingLoad());

  // Closing is tried first: the tile stays locked and no video is asked for. The tap that follows
  // shows that the dialog can be opened again.
  w.node(kPanel + "/bg/close").getComponent<engine::Button>()->click();
  EXPECT_FALSE(w.node(kPanel).activeSelf());
  EXPECT_TRUE(tileOf(w).isLock);
  EXPECT_TRUE(ads.shownPlacements.empty());

  w.tap(kTile);
  w.node(kPanel + "/bg/do").getComponent<engine::Button>()->click();
  EXPECT_FALSE(w.node(kPanel).activeSelf()) << "closed before the video's result is known";
  // Stops the test here if no video was asked for, since the next line indexes the list.
  ASSERT_EQ(ads.shownPlacements.size(), 1u);
  EXPECT_EQ(ads.shownPlacements[0], "rewardedVideo");
  // The result arrives later and without a tile name, so the ad component has to remember which
  // tile the video is for.
  EXPECT_EQ(ShowQuilloAd::inst->tempUnlockObject, "tile_sheep");
  GlobalStats::GlobalObserver::numeric_value = saved;
}

TEST(ChooseTest, TheDialogTakesItsPicturesAndTextColourFromItsTheme) {
  // The theme is a folder name in the sprite path, so the do button of the black theme reads
  // Popup/black/do. The text takes the opposite colour: black on white, white on black.
  for (const std::string theme : {"white", "black"}) {
    FakeAds ads;
    World w(chooseScene(true, theme), with(ads));
    w.frame();
    for (const std::string part : {"do", "close"}) {
      const auto& sprite = w.image(kPanel + "/bg/" + part).sprite;
      ASSERT_NE(sprite, nullptr) << theme << " " << part;
      EXPECT_EQ(sprite->path, "Popup/" + theme + "/" + part);
    }
    ASSERT_NE(w.image(kPanel + "/bg").sprite, nullptr);
    EXPECT_EQ(w.image(kPanel + "/bg").sprite->path, "Popup/" + theme + "/bg");
    const engine::Color text = w.node(kPanel + "/bg/text").getComponent<engine::Text>()->color;
    const engine::Color expected = theme == "white" ? engine::Color{0, 0, 0, 1} : engine::Color{1, 1, 1, 1};
    EXPECT_EQ(text, expected) << theme;
  }
}

TEST(ChooseTest, OnlyAFinishedVideoOpensTheTileForGood) {
  struct Case {
    const char* what;
    bool ready;
    // Holds no value where no video is shown, as there is then no result to deliver.
    std::optional<engine::ShowResult> result;
    bool opens;
    const char* line;  // what the log says
  };
  const Case cases[] = {
      {"finished", true, engine::ShowResult::Finished, true, "Ads: video finished: 'tile_sheep' is open"},
      {"skipped", true, engine::ShowResult::Skipped, false, "Ad skipped. Son, I am dissapointed in you"},
      {"failed", true, engine::ShowResult::Failed, false,
       "the player is told 'Failed to load the video. Check internet connection'"},
      {"not ready", false, std::nullopt, false,
       "the player is told 'Failed to load the video. Check internet connection'"},
  };
  for (const Case& c : cases) {
    // Collected anew for each case, so a line logged by an earlier one cannot satisfy this one.
    testsupport::LogLines log;
    FakeAds ads;
    ads.videoReady = c.ready;
    World w(chooseScene(true), with(ads));
    w.frame();
    // Called directly with the tile's name, leaving out the dialog, so only the video's outcome
    // differs between the cases.
    ShowQuilloAd::inst->ShowAd("tile_sheep");
    EXPECT_EQ(ads.shownPlacements.size(), c.ready ? 1u : 0u) << c.what;
    if (c.result) ads.finishVideo(*c.result);
    EXPECT_EQ(!tileOf(w).isLock, c.opens) << c.what;
    EXPECT_EQ(w.node(kTile + "/lock").activeSelf(), !c.opens) << c.what;
    // The 0 in the cases that stay locked was written by the tile itself in the first frame, from
    // the scene's flag.
    EXPECT_EQ(w.runtime().prefs().getInt("tile_sheep"), c.opens ? 1 : 0) << c.what;
    EXPECT_TRUE(log.contains(c.line)) << c.what;
    // The player gets a message when there was no video to watch; a skipped one is only logged.
    const bool toast = log.contains("the player is told");
    EXPECT_EQ(toast, std::string(c.what) == "failed" || std::string(c.what) == "not ready") << c.what;
  }
}

TEST(ChooseTest, AVideoThatFinishesAfterThePlayerLeftStillOpensTheTile) {
  FakeAds ads;
  World w(chooseScene(true), with(ads));
  w.frame();
  ShowQuilloAd::inst->ShowAd("tile_sheep");
  std::string error;
  // The scene loaded here has neither a tile nor an ad component of its own, so whatever handles
  // the result must have survived the load.
  ASSERT_TRUE(w.runtime().scenes().loadSceneFromJson({{"nodes", {{{"name", "menu"}}}}}, "menu.json", &error)) << error;
  ASSERT_TRUE(ShowQuilloAd::inst) << "the ad component outlives the choose scene";
  // With no tile in the scene, the preference is the only place where the unlock can be kept.
  ads.finishVideo(engine::ShowResult::Finished);
  EXPECT_EQ(w.runtime().prefs().getInt("tile_sheep"), 1);
  // The scene data still says locked; the 1 stored a moment ago overrides it when the tile starts.
  ASSERT_TRUE(w.runtime().scenes().loadSceneFromJson(chooseScene(true), "choose.json", &error)) << error;
  w.frame();
  EXPECT_FALSE(tileOf(w).isLock) << "open on the next visit";
}

TEST(ChooseTest, AnEmptyPlacementMeansTheDefaultOneFromThenOn) {
  FakeAds ads;
  World w(chooseScene(true, "white", {{"ZoneID", ""}}), with(ads));
  w.frame();
  ShowQuilloAd::inst->ShowAd("tile_sheep");
  // One readiness question comes before the show, and both must carry the same placement.
  ASSERT_EQ(ads.askedReady.size(), 1u);
  EXPECT_EQ(ads.askedReady[0], std::nullopt);
  // ShowAd changes the field itself and not a local copy, so later calls start from the changed
  // value.
  EXPECT_EQ(ShowQuilloAd::inst->ZoneID, std::nullopt) << "the field keeps the change";
  EXPECT_EQ(ads.shownPlacements.at(0), std::nullopt);
}

TEST(ChooseTest, BackClosesTheOpenDialogAndOnlyThenLeavesForTheMenu) {
  // The shipped scene, where Back otherwise leads to the menu (its home button's BackHandler).
  testsupport::LogLines quiet;
  FakeAds ads;
  // The World begins with no nodes; the shipped choose scene is then loaded from the build list as
  // index 2.
  World w(Json{{"nodes", Json::array()}}, with(ads));
  useShippedBuildList(w.runtime());
  std::string error;
  ASSERT_TRUE(w.runtime().scenes().loadSceneNow(2, &error)) << error;
  w.frame();
  const std::string panel = "Canvas/popup/panel";
  // Key down and key up both arrive before the frame, so each call is one complete press.
  auto back = [&] {
    w.runtime().input().key(engine::Key::Back, true);
    w.runtime().input().key(engine::Key::Back, false);
    w.frame();
  };
  w.tap("Canvas/tiles/slot_sheep/tile_sheep");
  ASSERT_TRUE(w.node(panel).activeSelf());
  // Taken after the tap that opened the dialog, so the comparison below covers the Back press
  // alone.
  const int counted = AdMobController::Instance->loadingsCount;
  back();
  EXPECT_FALSE(w.node(panel).activeSelf());
  EXPECT_EQ(w.runtime().scenes().activeSceneIndex(), 2) << "the dialog took the key";
  EXPECT_EQ(AdMobController::Instance->loadingsCount, counted) << "no scene change counted";
  EXPECT_TRUE(ads.shownPlacements.empty());
  // With the panel closed nothing takes the key first, so it reaches the home button's
  // BackHandler, which loads scene 1.
  back();
  EXPECT_EQ(w.runtime().scenes().activeSceneIndex(), 1) << "closed, Back leaves as before";
}
