#pragma once
// The ad services as the game reaches them (Runtime::ads()): the platform's, held back until a
// grown-up has agreed. This is a children's game: no ad network may be started or asked
// anything before the privacy policy is accepted, whichever component asks and whichever
// platform serves it.
//
// Consent is the preference `consentKey` holding 1, as the policy gate stores it. It is looked
// at in every frame's ad phase until it holds: on a later launch the services start in the
// first frame, as a phone's start with the app; on the launch that accepts, in the frame after
// OK. Until then the initialisation calls and the loads of banners and interstitials wait
// here, in order, and are sent once the services have started; a video is not ready and a
// show of one reports Failed; nothing is drawn. Once started, the services stay started for
// the run. An empty key asks for no consent: the services start with the gate (an embedding
// without a policy gate, such as the tests of the ad components).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ads.h"

namespace engine {

class MainThreadQueue;
class Preferences;

class AdConsentGate final : public AdServices, BannerAdService, RewardedVideoService {
 public:
  /// `services`, `prefs` and `results` outlive the gate.
  AdConsentGate(AdServices& services, const Preferences& prefs, std::string consentKey,
                std::shared_ptr<MainThreadQueue> results);
  ~AdConsentGate() override;
  AdConsentGate(const AdConsentGate&) = delete;
  AdConsentGate& operator=(const AdConsentGate&) = delete;

  bool started() const { return started_; }

  BannerAdService& banners() override { return *this; }
  RewardedVideoService& rewardedVideos() override { return *this; }
  /// Starts the services now if consent holds (the frames look by themselves).
  void start() override;
  void beginFrame(float unscaledDeltaSeconds) override;
  Insets screenInsets(Vec2 screenPixels) const override;

 private:
  // BannerAdService
  void initialize(std::function<void()> onComplete) override;
  void initializeMediation() override;
  AdSize anchoredAdaptiveBannerSize(int widthDp) const override;
  AdSize smartBannerSize() const override;
  std::unique_ptr<BannerView> createBannerView(const std::string& unitId, AdSize size, AdPosition position) override;
  std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
  // RewardedVideoService
  bool isReady(const std::optional<std::string>& placementId) const override;
  void show(const std::optional<std::string>& placementId, ShowOptions options) override;

  bool consented() const;
  /// Runs `call` now once started, else when the services start.
  void whenStarted(std::function<void()> call);

  AdServices& services_;
  const Preferences& prefs_;
  std::string consentKey_;
  std::shared_ptr<MainThreadQueue> results_;
  bool started_ = false;
  bool saidWaiting_ = false;
  std::vector<std::function<void()>> waiting_;  // calls made before consent, in order
};

}  // namespace engine
