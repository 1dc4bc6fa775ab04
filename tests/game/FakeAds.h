#pragma once
// A recording stand-in for the ad services, for the game's ad logic: what was asked of the
// service, and results the test hands back when it likes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Ads.h"
#include "engine/Runtime.h"

namespace gametest {

class FakeAds final : public engine::AdServices, engine::BannerAdService, engine::RewardedVideoService {
 public:
  struct Banner final : engine::BannerView {
    explicit Banner(FakeAds& ads) : ads(ads) {}
    void loadAd(const engine::AdRequest& r) override { ads.bannerRequests.push_back(r); }
    void show() override { hidden = false; }
    void hide() override { hidden = true; }
    FakeAds& ads;
    bool hidden = false;
  };
  struct Interstitial final : engine::InterstitialAd {
    explicit Interstitial(FakeAds& ads) : ads(ads) {}
    void loadAd(const engine::AdRequest& r) override { ads.interstitialRequests.push_back(r); }
    bool isLoaded() const override { return ads.interstitialLoaded; }
    void show() override {
      if (!ads.interstitialLoaded) return;
      ++ads.shows;
      // Whether the scene change that asked for it had already requested its load.
      ads.loadPendingAtShow.push_back(engine::Runtime::get().scenes().hasPendingLoad());
    }
    void close() { raiseClosed(); }
    FakeAds& ads;
  };

  engine::BannerAdService& banners() override { return *this; }
  engine::RewardedVideoService& rewardedVideos() override { return *this; }
  void beginFrame(float) override {}
  void start() override { ++starts; }

  void initialize(std::function<void()> done) override {
    ++initializations;
    if (done) done();
  }
  void initializeMediation() override { ++mediations; }
  engine::AdSize anchoredAdaptiveBannerSize(int width) const override { return {width, 56}; }
  engine::AdSize smartBannerSize() const override { return {engine::AdSize::kFullWidth, 50}; }
  std::unique_ptr<engine::BannerView> createBannerView(const std::string& unit, engine::AdSize size,
                                                       engine::AdPosition position) override {
    bannerUnit = unit;
    bannerSize = size;
    bannerPosition = position;
    auto b = std::make_unique<Banner>(*this);
    banner = b.get();
    return b;
  }
  std::unique_ptr<engine::InterstitialAd> createInterstitial(const std::string& unit) override {
    interstitialUnit = unit;
    auto i = std::make_unique<Interstitial>(*this);
    interstitial = i.get();
    return i;
  }

  bool isReady(const std::optional<std::string>& placement) const override {
    askedReady.push_back(placement);
    return videoReady;
  }
  void show(const std::optional<std::string>& placement, engine::ShowOptions options) override {
    shownPlacements.push_back(placement);
    videoCallback = std::move(options.resultCallback);
  }
  /// Reports the shown video's outcome, as the service does later on the main thread.
  void finishVideo(engine::ShowResult result) {
    auto callback = std::exchange(videoCallback, nullptr);
    if (callback) callback(result);
  }

  int starts = 0, initializations = 0, mediations = 0, shows = 0;
  std::string bannerUnit, interstitialUnit;
  engine::AdSize bannerSize;
  engine::AdPosition bannerPosition = engine::AdPosition::Top;
  Banner* banner = nullptr;              // the last made; owned by the controller
  Interstitial* interstitial = nullptr;  // the last made; owned by the controller
  std::vector<engine::AdRequest> bannerRequests, interstitialRequests;
  bool interstitialLoaded = true;
  std::vector<bool> loadPendingAtShow;
  bool videoReady = true;
  mutable std::vector<std::optional<std::string>> askedReady;
  std::vector<std::optional<std::string>> shownPlacements;
  std::function<void(engine::ShowResult)> videoCallback;
};

}  // namespace gametest
