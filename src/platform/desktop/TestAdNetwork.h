#pragma once
// The desktop's stand-in for a phone's ad SDKs: a test network behind the engine's ad
// services. It draws what the phone's services draw over the game (a banner strip at the
// bottom, an interstitial with a close button, a rewarded video with a countdown and a skip
// button), in a canvas of its own above every scene.
//
// Loads run on a loader thread, which leaves its outcomes in a mailbox that the frame loop's
// ad phase (beginFrame) empties on the main thread; the interstitial's closed event and every
// video result go through the runtime's main-thread queue, so none runs inside the call or
// the click that caused it. The simulated network delay and the video's length run on frame
// time (unscaled): a headless run with a fixed frame time is the same every time (a frame
// waits a moment for a due load, never longer than kMaxFrameWait). While an interstitial or a
// video covers the screen the game under it is paused (time scale 0), as a phone pauses an
// app behind an ad, and the Back key closes the ad instead of reaching the game
// (engine::BackKeyHandler).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ads.h"
#include "engine/Math.h"

namespace platform {

/// fill: every request fills after a short load. nofill: every request completes with no
/// fill. fail: the network breaks: banner and interstitial loads fail with an error and a
/// video fails as it starts. slow: every request fills, after a long load.
enum class TestAdMode { Fill, NoFill, Fail, Slow };

/// "fill", "nofill", "fail" or "slow"; false for anything else.
bool parseTestAdMode(const std::string& name, TestAdMode& out);
const char* testAdModeName(TestAdMode mode);

/// Build settings of the ad services (settings/ads.json of the assets).
struct TestAdSettings {
  // The rewarded-video service's own settings; the phone's service starts with them.
  std::string videoGameId;
  bool videoTestMode = true;
  /// The placements the service knows; the default placement is the one a show without a
  /// placement uses.
  std::vector<std::string> placements{"rewardedVideo", "video"};
  std::string defaultPlacement = "video";
  // The test network: load delays in fill mode and in slow mode, and the video's length.
  float bannerLoadSeconds = 0.5f;
  float interstitialLoadSeconds = 1.0f;
  float videoLoadSeconds = 1.0f;
  float slowLoadSeconds = 15.0f;
  float videoSeconds = 5.0f;
};

/// Reads the settings file; a missing key keeps its default, an unknown or repeated one is
/// refused ("_" keys are comments). False with one line naming the file and the key or line,
/// and `out` as it was.
bool loadTestAdSettings(const std::string& file, TestAdSettings& out, std::string* error);

class TestAdNetwork final : public engine::AdServices,
                            private engine::BannerAdService,
                            private engine::RewardedVideoService {
 public:
  TestAdNetwork(TestAdMode mode, TestAdSettings settings);
  /// Stops the loader thread. Declare the network before the runtime that uses it.
  ~TestAdNetwork() override;
  TestAdNetwork(const TestAdNetwork&) = delete;
  TestAdNetwork& operator=(const TestAdNetwork&) = delete;

  engine::BannerAdService& banners() override { return *this; }
  engine::RewardedVideoService& rewardedVideos() override { return *this; }
  /// Starts loading the video placements. Before it the network sends nothing: a load asked
  /// of it fails at once, "not started" (the runtime starts it once a grown-up has agreed).
  void start() override;
  void beginFrame(float unscaledDeltaSeconds) override;
  /// The shown banner's strip.
  engine::Insets screenInsets(engine::Vec2 screenPixels) const override;

  /// "" when nothing covers the screen, else "interstitial" or "video".
  std::string showing() const;
  /// The network hangs while the returned handle lives (kLongestStall at the most): the loads
  /// asked meanwhile answer no sooner, in whatever frame is running by then, as a phone's
  /// network stalls at times.
  std::shared_ptr<void> stall();
  static constexpr std::chrono::seconds kLongestStall{30};

  struct Core;

 private:
  // BannerAdService
  void initialize(std::function<void()> onComplete) override;
  void initializeMediation() override;
  engine::AdSize anchoredAdaptiveBannerSize(int widthDp) const override;
  engine::AdSize smartBannerSize() const override;
  std::unique_ptr<engine::BannerView> createBannerView(const std::string& unitId, engine::AdSize size,
                                                       engine::AdPosition position) override;
  std::unique_ptr<engine::InterstitialAd> createInterstitial(const std::string& unitId) override;
  // RewardedVideoService
  bool isReady(const std::optional<std::string>& placementId) const override;
  void show(const std::optional<std::string>& placementId, engine::ShowOptions options) override;

  std::shared_ptr<Core> core_;
};

/// The adaptive banner's height in dp for a screen of `screenDp` (width, height) and a banner
/// `widthDp` wide: about a sixth of the width, 50 to 90 dp, at most 15% of the screen height.
int adaptiveBannerHeightDp(engine::Vec2 screenDp, int widthDp);

}  // namespace platform
