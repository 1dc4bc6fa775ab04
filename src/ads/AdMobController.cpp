/*
 * Starts the ad service for the controller that holds Instance and asks for an interstitial on
 * every second scene change. Awake claims Instance, Start initialises if the claim held, and
 * countSceneChange passes scene changes on to SceneLoading.
 */
#include "ads/AdMobController.h"

#include <string>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

void AdMobController::Awake() { engine::claimLongLivedInstance(Instance, *this); }

void AdMobController::Start() {
  if (Instance.get() == this) Init(true);
}

void AdMobController::Init(bool need) {
  // Must run before the base Init, which sets inited and sends the first ad requests.
  if (need && !inited) {
    auto& service = engine::Runtime::get().ads().banners();
    service.initialize([] {});
    service.initializeMediation();
  }
  AdControllerBase::Init(need);
}

void AdMobController::SceneLoading() {
  // Tested before the increment: counts of 0, 1, 2, 3 give no, yes, no, yes.
  const bool asks = loadingsCount % 2 != 0;
  engine::log::write(
      "Ads", "scene change " + std::to_string(loadingsCount + 1) + " counted" + (asks ? ": interstitial asked" : ""));
  if (asks) Show(0);
  ++loadingsCount;
}

void AdMobController::countSceneChange() {
  if (AdMobController* ads = Instance.get()) {
    ads->SceneLoading();
    return;
  }
  engine::log::write("Ads", "no AdMobController in this run: the scene change is not counted");
}

engine::AdSize AdMobController::bannerSize(engine::BannerAdService& service) const {
  return service.anchoredAdaptiveBannerSize(engine::AdSize::kFullWidth);
}

void AdMobController::reflect(engine::TypeBuilder<AdMobController>& t) {
  reflectShared(t);
  t.field("loadingsCount", &AdMobController::loadingsCount).op("SceneLoading", &AdMobController::SceneLoading);
}
