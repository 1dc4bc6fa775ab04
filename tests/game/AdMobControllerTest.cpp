// The banner and interstitial controller: start-up, the count of scene changes in each place
// that counts one, turning ads off, the interstitial's reload, and its one-per-run instance.
#include <gtest/gtest.h>

#include <functional>

#include "FakeAds.h"
#include "GameWorld.h"
#include "ads/AdMobController.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "game/Selector.h"
#include "game/drop_animation.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

// Runs the ad controllers in a World whose ad service is a FakeAds, then reads back what the fake
// recorded: requests, shows, and the banner and interstitial objects. The options carry only the
// fake's address, so a test declares the fake before the World and it is destroyed after it. One
// frame has to run before a test looks at the results, because start-up happens there. The
// controller is reached through its static Instance, and its loadingsCount decides whether a scene
// change asks for an interstitial.
WorldOptions with(FakeAds& ads) {
  WorldOptions o;
  o.services.ads = &ads;
  return o;
}

/// A scene with the controller and, beside it, what counts a scene change.
Json sceneWith(Json roots) {
  // The controller's node comes first and the caller's roots follow in the order given. Its
  // testDeviceId is the value the start-up test expects back in both requests.
  Json nodes = Json::array({adsControllerNode({{"testDeviceId", "0123456789ABCDEF0123456789ABCDEF"}})});
  for (auto& r : roots) nodes.push_back(r);
  return {{"nodes", nodes}};
}

}  // namespace

TEST(AdMobControllerTest, StartsTheServiceOnceAndRequestsBothAdsWithBothTestDevices) {
  FakeAds ads;
  World w(sceneWith(Json::array()), with(ads));
  w.frame();
  EXPECT_EQ(ads.initializations, 1);
  EXPECT_EQ(ads.mediations, 1);
  EXPECT_EQ(ads.bannerUnit, "unit/banner");
  EXPECT_EQ(ads.bannerSize.width, engine::AdSize::kFullWidth) << "the banner spans the screen";
  EXPECT_EQ(ads.bannerPosition, engine::AdPosition::Bottom);
  EXPECT_EQ(ads.interstitialUnit, "unit/inter");
  ASSERT_EQ(ads.bannerRequests.size(), 1u);
  ASSERT_EQ(ads.interstitialRequests.size(), 1u);
  // Order matters in this comparison: the fixed SIMULATOR entry comes first, then the id from the
  // scene data.
  const std::vector<std::string> devices{"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF"};
  EXPECT_EQ(ads.bannerRequests[0].testDevices, devices);
  EXPECT_EQ(ads.interstitialRequests[0].testDevices, devices);
  EXPECT_TRUE(AdMobController::Instance->inited);
}

TEST(AdMobControllerTest, EveryPlaceThatCountsAsksForAnInterstitialWhenTheCountBeforeIsOdd) {
  // One row for each way of leaving a scene: roots holds the nodes that way needs beside the
  // controller, and change sets it off through the game's own code.
  struct Place {
    const char* name;
    Json roots;
    std::function<void(World&)> change;
    bool loadRequestedFirst;  // the count comes after the load request, except in the drop animation
  };
  const Json button = {
      {"name", "Canvas"},
      {"components", {{{"type", "Canvas"}}}},
      {"children",
       {{{"name", "back"},
         {"components", {{{"type", "Image"}}, {{"type", "Button"}}, {{"type", "BackHandler"}, {"Index", 1}}}}}}}};
  const Json drop = {
      {"name", "menu"},
      {"components",
       {{{"type", "drop_animation"}, {"rect_dot_list", {"menu/dot"}}, {"end_vector_point_value", {{10, 0, 0}}}}}},
      {"children", {{{"name", "dot"}}}}};
  const Json tile = {{"name", "tile_test"},
                     {"components", {{{"type", "Image"}}, {{"type", "Selector"}, {"numberBag", 2}}}}};
  const Place places[] = {
      {"MainController.Back", gameScene(Json::array(), Json::array())["nodes"],
       [](World& w) { w.mainController().Back(); }, true},
      {"BackHandler", {button}, [](World& w) { w.node("Canvas/back").getComponent<engine::Button>()->click(); }, true},
      {"drop_animation",
       {drop},
       [](World& w) {
         drop_animation::Instance->Start_droping();
         // The other rows have counted by the time their call returns; this one counts only as the
         // animation plays out, so frames must pass inside change.
         w.frames(36);  // 0.6 s
       },
       false},
      {"Selector.Loadgame", {tile}, [](World& w) { w.node("tile_test").getComponent<Selector>()->Loadgame(2); }, true},
  };
  // The number is static and outlives each World, so a row that chooses an animal would otherwise
  // leave its choice to later tests.
  const int saved = GlobalStats::GlobalObserver::numeric_value;
  for (const Place& place : places) {
    // Two even and two odd starts show that parity decides, not the first change alone: 0 goes to
    // 1 and 4 to 5 without a show, while 1 goes to 2 and 3 to 4 with one.
    for (int before : {0, 1, 3, 4}) {
      testsupport::LogLines quiet;
      FakeAds ads;
      World w(sceneWith(place.roots), with(ads));
      useShippedBuildList(w.runtime());
      w.frame();
      // Set after the first frame, when Instance exists, and before the change that reads it.
      AdMobController::Instance->loadingsCount = before;
      place.change(w);
      const bool asks = before % 2 == 1;
      EXPECT_EQ(ads.shows, asks ? 1 : 0) << place.name << " from " << before;
      EXPECT_EQ(AdMobController::Instance->loadingsCount, before + 1) << place.name;
      // The list has an entry only if a show took place, so the index is guarded even when the
      // expectation above has failed.
      if (asks && ads.shows == 1) {
        EXPECT_EQ(ads.loadPendingAtShow[0], place.loadRequestedFirst) << place.name;
      }
      // This frame lets a load requested by the change go through.
      w.frame();
      EXPECT_EQ(AdMobController::Instance->loadingsCount, before + 1) << place.name << ": the count survives the load";
    }
  }
  GlobalStats::GlobalObserver::numeric_value = saved;
}

TEST(AdMobControllerTest, ASecondInitOrRemoveAdsTurnsAdsOffForTheRun) {
  for (bool byInit : {true, false}) {
    FakeAds ads;
    World w(sceneWith(Json::array()), with(ads));
    w.frame();
    AdMobController& c = *AdMobController::Instance;
    // Start-up has already initialised the controller in the frame above, so this call is the
    // second one.
    if (byInit) c.Init(true);
    else c.RemoveAds();
    EXPECT_FALSE(c.isEnabled) << byInit;
    EXPECT_TRUE(ads.banner->hidden) << byInit;
    ads.interstitialLoaded = false;
    EXPECT_TRUE(c.IsLoaded()) << "ads off: nothing to wait for";
    ads.interstitialLoaded = true;
    // An odd count would ask for an interstitial with ads on, so the absence of a show below comes
    // from the switch and not from parity.
    c.loadingsCount = 1;
    c.SceneLoading();
    EXPECT_EQ(ads.shows, 0) << byInit;
    EXPECT_EQ(c.loadingsCount, 2) << "counting goes on";
    // Closing is what normally triggers a reload, so the single request left is the one made at
    // start-up.
    ads.interstitial->close();
    EXPECT_EQ(ads.interstitialRequests.size(), 1u) << "no reload once ads are off";
    EXPECT_EQ(ads.initializations, 1);
  }
}

TEST(AdMobControllerTest, AClosedInterstitialReloadsWithItsRequestAndADelayedShowWaitsGameTime) {
  FakeAds ads;
  World w(sceneWith(Json::array()), with(ads));
  w.frame();
  AdMobController& c = *AdMobController::Instance;
  ads.interstitial->close();
  ASSERT_EQ(ads.interstitialRequests.size(), 2u);
  EXPECT_EQ(ads.interstitialRequests[1].testDevices, ads.interstitialRequests[0].testDevices);

  ads.interstitialLoaded = false;
  c.Show(0);
  EXPECT_EQ(ads.shows, 0) << "nothing loaded, nothing shown";
  // The delay outlasts the first 20 frames (20 × 0.02 = 0.4 s) and ends within the next six (0.52
  // s). The ad becomes loaded only in between, so loading must be checked when the delay ends, not
  // when Show is called.
  c.Show(0.5f);
  w.frames(20, 0.02f);  // 0.4 s
  ads.interstitialLoaded = true;
  EXPECT_EQ(ads.shows, 0);
  w.frames(6, 0.02f);
  EXPECT_EQ(ads.shows, 1) << "shown once 0.5 s of game time have passed, loaded by then";
}

TEST(AdMobControllerTest, AdsOffInTheSceneDataRequestNothingButCountingGoesOn) {
  FakeAds ads;
  World w({{"nodes", {adsControllerNode({{"isEnabled", false}})}}}, with(ads));
  w.frame();
  EXPECT_EQ(ads.banner, nullptr);
  EXPECT_EQ(ads.interstitial, nullptr);
  AdMobController::countSceneChange();
  // This second call starts from 1, the odd count that would ask for an interstitial, and has to
  // cope with there being none.
  AdMobController::countSceneChange();
  EXPECT_EQ(AdMobController::Instance->loadingsCount, 2);
}

TEST(AdMobControllerTest, TheOlderControllerRequestsOnlyWhenAskedWithTheSmartBanner) {
  FakeAds ads;
  World w(Json::parse(R"({"nodes": [{"name": "old", "components": [
      {"type": "AdmobController", "bannerId": "unit/old-banner", "interId": "unit/old-inter"}]}]})"),
          with(ads));
  w.frame();
  EXPECT_EQ(ads.banner, nullptr) << "nothing at start-up";
  // AdmobController, with a small m, is a separate class from AdMobController; it has its own Init
  // and leaves the other's Instance null.
  auto* old = w.node("old").getComponent<AdmobController>();
  old->Init(true);
  EXPECT_EQ(ads.initializations, 0) << "it never starts the service";
  EXPECT_EQ(ads.bannerSize, (engine::AdSize{engine::AdSize::kFullWidth, 50}));
  EXPECT_EQ(ads.interstitialUnit, "unit/old-inter");
  EXPECT_EQ(AdMobController::Instance, nullptr);
  old->Init(true);
  EXPECT_FALSE(old->isEnabled);
}
