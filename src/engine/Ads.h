#pragma once
// Ad services as the game sees them: a banner and interstitial service, and a rewarded-video
// service. The platform implements them (a phone's ad SDKs, the desktop's test network); a
// runtime without one gets a network that never fills. Everything here is called on the main
// thread, and every result and event reaches the game on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class MainThreadQueue;

/// What an ad request carries.
struct AdRequest {
  std::vector<std::string> testDevices;
};

class AdRequestBuilder {
 public:
  /// The service's test-device marker for emulators and simulators.
  static constexpr const char* kSimulator = "SIMULATOR";
  AdRequestBuilder& addTestDevice(std::string deviceId);
  AdRequest build() const { return request_; }

 private:
  AdRequest request_;
};

/// A banner's size in dp (1 dp = the screen's short side / 360).
struct AdSize {
  /// As a width: the whole width of the screen.
  static constexpr int kFullWidth = -1;
  int width = 320;
  int height = 50;
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top, Bottom };

/// A banner on the screen. Destroying the view takes it off the screen.
class BannerView {
 public:
  virtual ~BannerView() = default;
  /// Loads in the background; a loaded banner shows itself unless it was hidden.
  virtual void loadAd(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
};

struct AdEventArgs {};

/// A full-screen ad shown between scenes.
class InterstitialAd {
 public:
  using ClosedHandler = std::function<void(InterstitialAd& sender, const AdEventArgs& args)>;
  virtual ~InterstitialAd() = default;
  /// Loads in the background; a load that fails leaves isLoaded() false.
  virtual void loadAd(const AdRequest& request) = 0;
  virtual bool isLoaded() const = 0;
  /// Shows a loaded interstitial over the game; does nothing when none is loaded. Showing
  /// uses up the loaded ad.
  virtual void show() = 0;
  /// `handler` runs each time the player closes a shown interstitial.
  void onAdClosed(ClosedHandler handler) { closed_.push_back(std::move(handler)); }

 protected:
  /// Calls a snapshot of the handlers, so one may add another safely.
  void raiseClosed();

 private:
  std::vector<ClosedHandler> closed_;
};

class BannerAdService {
 public:
  virtual ~BannerAdService() = default;
  /// Starts the service; `onComplete` runs once it is ready.
  virtual void initialize(std::function<void()> onComplete) = 0;
  /// Starts the mediation network's adapter.
  virtual void initializeMediation() = 0;
  /// The anchored adaptive banner size for the current orientation at `widthDp`
  /// (AdSize::kFullWidth: the screen's width).
  virtual AdSize anchoredAdaptiveBannerSize(int widthDp) const = 0;
  /// The fixed smart-banner size: the screen's width, a height by the screen's height.
  virtual AdSize smartBannerSize() const = 0;
  virtual std::unique_ptr<BannerView> createBannerView(const std::string& unitId, AdSize size, AdPosition position) = 0;
  virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) = 0;
};

enum class ShowResult { Failed, Skipped, Finished };

struct ShowOptions {
  /// Gets the outcome of one show, on the main thread, after the video has gone.
  std::function<void(ShowResult)> resultCallback;
};

class RewardedVideoService {
 public:
  virtual ~RewardedVideoService() = default;
  /// Whether a video is loaded for `placementId` (no value: the default placement).
  virtual bool isReady(const std::optional<std::string>& placementId) const = 0;
  /// Shows a video; the outcome arrives later through `options`. A video that is not
  /// ready reports Failed.
  virtual void show(const std::optional<std::string>& placementId, ShowOptions options) = 0;
};

class AdServices {
 public:
  virtual ~AdServices() = default;
  virtual BannerAdService& banners() = 0;
  virtual RewardedVideoService& rewardedVideos() = 0;
  /// Starts the services as an app starts a phone's ad SDKs: their own initialisation from
  /// the build's settings, the rewarded videos' first loads. Called once, before anything
  /// else is asked of them, and only once a grown-up has agreed (engine/AdConsentGate.h):
  /// nothing may reach an ad network before.
  virtual void start() = 0;
  /// Main thread, every frame, after posted results are delivered and before input is
  /// dispatched, with the frame's unscaled delta. An ad covering the screen takes the Back
  /// key as any cover does (engine::BackKeyHandler).
  virtual void beginFrame(float unscaledDeltaSeconds) = 0;
  /// The strips along the edges of a screen of `screenPixels` that the service draws over
  /// for now (a shown banner), in pixels. The game's canvases leave them free (Canvas,
  /// Runtime::safeArea), as an app leaves a phone's system bars free.
  virtual Insets screenInsets(Vec2 screenPixels) const {
    (void)screenPixels;
    return {};
  }
};

/// No network at all: initialisation completes, nothing ever loads, no video is ready (a
/// show reports Failed through `results`).
std::unique_ptr<AdServices> makeNullAdServices(std::shared_ptr<MainThreadQueue> results);

std::string toString(ShowResult result);

}  // namespace engine
