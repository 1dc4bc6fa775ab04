/*
 * Carries small shared parts of the ad interface and an AdServices that shows no ads. Its banners
 * and interstitials are real objects with empty methods, so callers need no null checks, and
 * nothing is ever loaded or ready. Code waiting for an answer can still get one: initialize()
 * completes at once and a video show reports Failed through the queue.
 */
#include "engine/Ads.h"

#include "engine/MainThread.h"

namespace engine {

AdRequestBuilder& AdRequestBuilder::addTestDevice(std::string deviceId) {
  request_.testDevices.push_back(std::move(deviceId));
  return *this;
}

// Loops over a copy, so a handler that changes the handler list cannot upset the iteration; one
// added here first runs at the next close.
void InterstitialAd::raiseClosed() {
  const auto snapshot = closed_;
  for (const auto& handler : snapshot) handler(*this, AdEventArgs{});
}

std::string toString(ShowResult result) {
  switch (result) {
    case ShowResult::Failed: return "failed";
    case ShowResult::Skipped: return "skipped";
    case ShowResult::Finished: return "finished";
  }
  // Reached only by a value that none of the cases names.
  return "unknown";
}

namespace {

class NullBanner final : public BannerView {
 public:
  void loadAd(const AdRequest&) override {}
  void show() override {}
  void hide() override {}
};

class NullInterstitial final : public InterstitialAd {
 public:
  void loadAd(const AdRequest&) override {}
  bool isLoaded() const override { return false; }
  void show() override {}
};

// One object plays all three services; the two inner ones are private bases, so callers reach them
// through banners() and rewardedVideos().
class NullAds final : public AdServices, BannerAdService, RewardedVideoService {
 public:
  explicit NullAds(std::shared_ptr<MainThreadQueue> results) : results_(std::move(results)) {}
  BannerAdService& banners() override { return *this; }
  RewardedVideoService& rewardedVideos() override { return *this; }
  void beginFrame(float) override {}
  void start() override {}

  void initialize(std::function<void()> onComplete) override {
    if (onComplete) onComplete();
  }
  void initializeMediation() override {}
  AdSize anchoredAdaptiveBannerSize(int) const override { return {}; }
  AdSize smartBannerSize() const override { return {}; }
  std::unique_ptr<BannerView> createBannerView(const std::string&, AdSize, AdPosition) override {
    return std::make_unique<NullBanner>();
  }
  std::unique_ptr<InterstitialAd> createInterstitial(const std::string&) override {
    return std::make_unique<NullInterstitial>();
  }

  bool isReady(const std::optional<std::string>&) const override { return false; }
  void show(const std::optional<std::string>&, ShowOptions options) override {
    // Needs both a callback and a queue; lacking either, the result is dropped.
    if (options.resultCallback && results_)
      results_->post([callback = std::move(options.resultCallback)] { callback(ShowResult::Failed); });
  }

 private:
  std::shared_ptr<MainThreadQueue> results_;
};

}  // namespace

std::unique_ptr<AdServices> makeNullAdServices(std::shared_ptr<MainThreadQueue> results) {
  return std::make_unique<NullAds>(std::move(results));
}

}  // namespace engine
