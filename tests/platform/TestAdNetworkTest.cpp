// The desktop's test ad network: loads that take their time on the frame clock, what each
// --ads mode answers, what it draws over the game, the video's countdown and results, and
// that every result reaches the game on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "platform/desktop/TestAdNetwork.h"
#include "support/TestSupport.h"

using platform::TestAdMode;
using platform::TestAdNetwork;
using platform::TestAdSettings;

namespace {

// One frame's length in seconds. The waits below are multiples of it, so a delay can be checked
// from one frame before it is due to one frame after.
constexpr float kDt = 0.05f;

/// A network in front of a runtime with a 1080x1920 screen (1 dp = 3 px).
struct Harness {
  // The member order matters: services() hands out the address of net, so net has to be built
  // before rt, and it outlives rt because members are destroyed in reverse. log comes first so
  // that it exists before either of them starts.
  explicit Harness(TestAdMode mode, TestAdSettings settings = {}) : net(mode, settings), rt(config(), services()) {}
  static engine::RuntimeConfig config() {
    engine::RuntimeConfig c;
    c.screenSize = {1080, 1920};
    return c;
  }
  engine::RuntimeServices services() {
    engine::RuntimeServices s;
    s.ads = &net;
    return s;
  }
  void run(float seconds) {
    // Rounds to the nearest frame, since 0.45f / 0.05f may come out just under 9 and truncation
    // would then lose a frame.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i) rt.runFrame(kDt);
  }
  // The network draws under a root named TestAds in the persistent scene. Paths here are relative
  // to that root, and shown() copes with a null result.
  engine::Node* overlay(const std::string& path) { return rt.scenes().persistentScene().findPath("TestAds/" + path); }
  bool shown(const std::string& path) {
    engine::Node* n = overlay(path);
    return n && n->activeInHierarchy();
  }
  // The node must exist and carry a Button; unlike shown(), this does not check for null.
  void click(const std::string& path) { overlay(path)->getComponent<engine::Button>()->click(); }
  /// Back pressed and released, one frame: whether the game under the network saw it.
  bool back() { return testsupport::backReachesTheGame(rt, poll, kDt); }
  engine::BannerAdService& banners() { return net.banners(); }
  engine::RewardedVideoService& videos() { return net.rewardedVideos(); }

  testsupport::LogLines log;
  TestAdNetwork net;
  engine::Runtime rt;
  // Added to rt as it is constructed, so it must stay declared after rt. back() uses it to tell
  // whether the game got the key.
  testsupport::BackPoll& poll = testsupport::BackPoll::add(rt);
};

engine::AdRequest request() { return engine::AdRequestBuilder().addTestDevice("SIMULATOR").build(); }

}  // namespace

TEST(TestAdNetworkTest, FilledLoadsArriveAfterTheirDelayAndTheInterstitialCoversAndPausesTheGame) {
  Harness h(TestAdMode::Fill);
  const engine::AdSize size = h.banners().anchoredAdaptiveBannerSize(engine::AdSize::kFullWidth);
  // The 1080 px width is 360 dp at 3 px per dp, and 56 dp is the height expected for that width.
  EXPECT_EQ(size, (engine::AdSize{engine::AdSize::kFullWidth, 56}));
  auto banner = h.banners().createBannerView("unit/banner", size, engine::AdPosition::Bottom);
  auto inter = h.banners().createInterstitial("unit/inter");
  banner->loadAd(request());
  inter->loadAd(request());
  // One entry for each call, so the size counts the deliveries and the value tells which thread
  // made them.
  std::vector<std::thread::id> closedOn;
  inter->onAdClosed(
      [&](engine::InterstitialAd&, const engine::AdEventArgs&) { closedOn.push_back(std::this_thread::get_id()); });

  auto label = [&] { return h.overlay("banner/label")->getComponent<engine::Text>()->text; };
  // Nine frames, one short of the banner's 0.5 s delay. The next two frames bring the clock to
  // 0.55 s, past the banner's delay but before the interstitial's, which has arrived by 1.05 s.
  h.run(0.45f);
  ASSERT_TRUE(h.shown("banner")) << "while it loads, an empty strip of its size holds its place";
  EXPECT_EQ(label(), "");
  h.run(0.1f);
  ASSERT_TRUE(h.shown("banner"));
  // With a start position of 0, rfind can only match at the beginning, so this is a prefix test
  // that leaves the rest of the label free.
  EXPECT_EQ(label().rfind("Test ad", 0), 0u) << label();
  EXPECT_EQ(h.overlay("banner")->worldRect(), (engine::Rect{0, 0, 1080, 168})) << "56 dp across the bottom";
  EXPECT_FALSE(inter->isLoaded());
  h.run(0.5f);
  ASSERT_TRUE(inter->isLoaded());

  inter->show();
  EXPECT_FALSE(inter->isLoaded()) << "showing uses the ad up";
  EXPECT_EQ(h.net.showing(), "interstitial");
  EXPECT_TRUE(h.shown("interstitial"));
  EXPECT_EQ(h.rt.timeScale, 0.0f);
  const engine::Rect close = h.overlay("interstitial/close")->worldRect();
  // The shorter side must be at least 48 dp, here 144 px, so the button is large enough to touch.
  EXPECT_GE(std::min(close.w, close.h), 48 * 3.0f);
  // back() runs a frame of its own, in which the key closes the ad. The checks after it therefore
  // see the ad gone and the time scale restored, while the closed event still waits for the next
  // frame.
  EXPECT_FALSE(h.back()) << "the game under the ad does not see Back";
  EXPECT_EQ(h.net.showing(), "");
  EXPECT_EQ(h.rt.timeScale, 1.0f);
  EXPECT_TRUE(closedOn.empty()) << "the closed event comes through the queue";
  h.rt.runFrame(kDt);
  ASSERT_EQ(closedOn.size(), 1u);
  EXPECT_EQ(closedOn[0], std::this_thread::get_id());

  banner->hide();
  // The hidden state is checked after a frame has run, not straight after the call to hide().
  h.rt.runFrame(kDt);
  EXPECT_FALSE(h.shown("banner"));
}

// A network that hangs: no frame waits for it longer than a moment, and the banner that was
// due meanwhile comes in a frame after the hang.
TEST(TestAdNetworkTest, AStalledNetworkHoldsNoFrameAndItsLoadComesInALaterOne) {
  Harness h(TestAdMode::Fill);
  // The network hangs for as long as this handle is held; resetting it below ends the hang.
  auto hang = h.net.stall();
  auto banner = h.banners().createBannerView("unit/banner", {320, 50}, engine::AdPosition::Bottom);
  banner->loadAd(request());
  auto label = [&] { return h.overlay("banner/label")->getComponent<engine::Text>()->text; };
  // Measured in real time, because the frame clock advances by kDt however long a frame really
  // takes.
  std::chrono::steady_clock::duration longest{};
  for (int i = 0; i < 14; ++i) {  // 0.7 s of frames: the load is due after 0.5 s
    const auto start = std::chrono::steady_clock::now();
    h.rt.runFrame(kDt);
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  // A frame may wait a moment (kMaxFrameWait); one held by the hang would take all of it.
  EXPECT_LT(longest, std::chrono::seconds(1));
  EXPECT_EQ(label(), "") << "due, but not there yet";
  hang.reset();
  // After the release the load may need some real time to come through. This polls for up to 200
  // frames with 10 ms sleeps, about 2 s, and stops as soon as the label fills.
  for (int i = 0; i < 200 && label().empty(); ++i) {
    h.rt.runFrame(kDt);
    if (label().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(label().rfind("Test ad", 0), 0u) << label();
}

TEST(TestAdNetworkTest, TheGamesCanvasesLeaveTheShownBannersStripFree) {
  // A portrait and a landscape screen: the banner's strip is the whole width, 56 and 54 dp high.
  const struct {
    engine::Vec2 screen;
    // The expected height at 3 px per dp: 56 dp gives 168 px and 54 dp gives 162 px.
    float strip;  // pixels
  } cases[] = {{{1080, 1920}, 168}, {{1920, 1080}, 162}};
  for (const auto& c : cases) {
    Harness h(TestAdMode::Fill);
    h.rt.setScreenSize(c.screen);
    // A game canvas (1080 units on the short side) with a button on its bottom edge, and an
    // overlay of the platform's own that covers everything.
    auto canvas = [&](const char* name, bool fitSafeArea) {
      auto root = std::make_unique<engine::Node>(name);
      auto* cv = root->addComponent<engine::Canvas>();
      // Expand takes the smaller of the two screen ratios, which is 1 on both screens, so 160
      // units are 160 px. Had the scale followed the safe area, the landscape case would give 918
      // / 1080 = 0.85 and a button of 136 px.
      cv->referenceResolution = {1080, 1080};
      cv->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
      cv->fitSafeArea = fitSafeArea;
      engine::Node* button = root->addChild(std::make_unique<engine::Node>("button"));
      // Anchors and pivot all sit at the bottom middle, so the button's y is the y of the canvas's
      // bottom edge and shows directly whether the canvas moved up.
      button->layout().anchorMin = button->layout().anchorMax = button->layout().pivot = {0.5f, 0};
      button->layout().sizeDelta = {160, 160};
      // The scene takes ownership of the root. The returned pointer is used only while this case's
      // harness is alive.
      return h.rt.scenes().persistentScene().addRoot(std::move(root));
    };
    engine::Node* game = canvas("Game", true);
    engine::Node* overlay = canvas("Overlay", false);
    auto banner = h.banners().createBannerView(
        "unit/banner", h.banners().anchoredAdaptiveBannerSize(engine::AdSize::kFullWidth), engine::AdPosition::Bottom);
    EXPECT_EQ(h.rt.safeArea(), (engine::Rect{0, 0, c.screen.x, c.screen.y})) << "no banner view yet";
    banner->loadAd(request());
    // One frame is 0.05 s, far short of the 0.5 s load, so the strip seen here belongs to a banner
    // that is still loading.
    h.rt.runFrame(kDt);
    EXPECT_EQ(h.rt.safeArea(), (engine::Rect{0, c.strip, c.screen.x, c.screen.y - c.strip}))
        << "the strip is kept from the request on, so nothing jumps when the banner fills";
    h.run(0.5f);
    ASSERT_TRUE(h.shown("banner"));
    EXPECT_FLOAT_EQ(h.overlay("banner")->worldRect().h, c.strip);
    EXPECT_EQ(h.rt.safeArea(), (engine::Rect{0, c.strip, c.screen.x, c.screen.y - c.strip}));
    const engine::Rect onGame = game->findPath("button")->worldRect();
    EXPECT_FLOAT_EQ(onGame.y, c.strip) << "the game's bottom edge is the banner's top";
    EXPECT_FLOAT_EQ(onGame.w, 160) << "the scale still follows the whole screen";
    // The canvas gives up exactly the strip: 1920 - 168 = 1752 in portrait and 1080 - 162 = 918 in
    // landscape.
    EXPECT_FLOAT_EQ(game->worldRect().h, c.screen.y - c.strip);
    EXPECT_FLOAT_EQ(overlay->findPath("button")->worldRect().y, 0) << "an overlay covers the banner";
    banner->hide();
    h.rt.runFrame(kDt);
    EXPECT_FLOAT_EQ(game->findPath("button")->worldRect().y, 0) << "a hidden banner gives the strip back";
  }
  // A banner that cannot fill gives its strip back when the load fails.
  Harness h(TestAdMode::NoFill);
  auto banner =
      h.banners().createBannerView("unit/banner", {engine::AdSize::kFullWidth, 56}, engine::AdPosition::Bottom);
  banner->loadAd(request());
  h.rt.runFrame(kDt);
  // Checked while the load is still pending. Without this, the zero at the end could also mean
  // that no strip had ever been held.
  EXPECT_GT(h.rt.safeArea().y, 0);
  h.run(1);
  EXPECT_EQ(h.rt.safeArea().y, 0);
}

TEST(TestAdNetworkTest, EachModeAnswersAsItsNameSays) {
  struct Case {
    TestAdMode mode;
    bool filled;                              // banner and interstitial after 2 s
    bool videoReady;                          // after 2 s
    // Empty means no result yet, because the video is still playing.
    std::optional<engine::ShowResult> shown;  // what showing a video right away reports
  };
  const Case cases[] = {{TestAdMode::Fill, true, true, std::nullopt},
                        {TestAdMode::NoFill, false, false, engine::ShowResult::Failed},
                        {TestAdMode::Fail, false, true, engine::ShowResult::Failed},
                        {TestAdMode::Slow, false, false, engine::ShowResult::Failed}};
  for (const Case& c : cases) {
    const char* name = platform::testAdModeName(c.mode);
    Harness h(c.mode);
    auto banner =
        h.banners().createBannerView("unit/banner", {engine::AdSize::kFullWidth, 50}, engine::AdPosition::Bottom);
    auto inter = h.banners().createInterstitial("unit/inter");
    banner->loadAd(request());
    inter->loadAd(request());
    h.run(2);
    // Slow counts as shown although nothing has filled, because a pending banner keeps its empty
    // strip. In the NoFill and Fail modes the load has failed by now and the strip is gone.
    EXPECT_EQ(h.shown("banner"), c.filled || c.mode == TestAdMode::Slow)
        << name << ": a slow banner's strip waits for it";
    EXPECT_EQ(inter->isLoaded(), c.filled) << name;
    EXPECT_EQ(h.videos().isReady("rewardedVideo"), c.videoReady) << name;
    std::optional<engine::ShowResult> result;
    // Called without regard to isReady, so the modes that are not ready also have to answer
    // through the callback rather than stay silent.
    h.videos().show("rewardedVideo", {[&](engine::ShowResult r) { result = r; }});
    // Two frames, enough for a queued result to be delivered but far too short for a playing video
    // to finish.
    h.run(0.1f);
    EXPECT_EQ(result, c.shown) << name;
    EXPECT_EQ(h.net.showing(), c.shown ? "" : "video") << name;
    if (c.mode == TestAdMode::Slow) {
      // Together with the 2.1 s already run this makes 16.1 s, past the 15 s delay. The failed
      // show in between must not have cancelled the video's load.
      h.run(14);
      EXPECT_TRUE(inter->isLoaded() && h.videos().isReady("rewardedVideo")) << "slow loads arrive after 15 s";
    }
  }
  Harness h(TestAdMode::Fill);
  auto unnamed = h.banners().createInterstitial("");
  unnamed->loadAd(request());
  h.run(2);
  EXPECT_FALSE(unnamed->isLoaded());
  EXPECT_TRUE(h.log.contains("TestAds: interstitial '' failed to load [invalid ad unit id '']"));
}

TEST(TestAdNetworkTest, TheVideoCountsDownOnFrameTimeAndReportsHowItEnded) {
  enum class End { Countdown, SkipButton, BackKey };
  // A fresh harness for each ending, so that results, readiness and the time scale start over.
  for (End end : {End::Countdown, End::SkipButton, End::BackKey}) {
    TestAdSettings settings;
    settings.videoSeconds = 3;
    Harness h(TestAdMode::Fill, settings);
    h.run(1.1f);  // videos start loading with the first frame
    ASSERT_TRUE(h.videos().isReady(std::nullopt)) << "the default placement";
    std::vector<engine::ShowResult> results;
    std::vector<std::thread::id> threads;
    h.videos().show(std::nullopt, {[&](engine::ShowResult r) {
                      results.push_back(r);
                      threads.push_back(std::this_thread::get_id());
                    }});
    EXPECT_FALSE(h.videos().isReady(std::nullopt));
    EXPECT_EQ(h.net.showing(), "video");
    auto countdown = [&] { return h.overlay("video/countdown")->getComponent<engine::Text>()->text; };
    h.rt.runFrame(kDt);
    // The countdown rounds up: 2.95 s left reads 3, and after 1.55 s the remaining 1.45 s reads 2.
    EXPECT_EQ(countdown(), "3");
    h.run(1.5f);
    EXPECT_EQ(countdown(), "2");
    // The bar shows the elapsed share, 1.55 / 3 or about 0.52, and not the share that is left.
    EXPECT_NEAR(h.overlay("video/progress/fill")->getComponent<engine::Image>()->fillAmount(), 1.55f / 3, 1e-3f);
    if (end == End::SkipButton) h.click("video/skip");
    if (end == End::BackKey) {
      EXPECT_FALSE(h.back()) << "Back skips the video, not the game's screen";
    }
    // Brings the video to 2.95 s, one frame before its end. The two frames run below cover the
    // frame that ends it and the one that delivers the result.
    if (end == End::Countdown) h.run(1.4f);
    // Also holds for the two skips: the click has run no frame yet, and Back has run just the
    // frame that ended the video.
    EXPECT_TRUE(results.empty()) << "not before its time, and never inside the frame that ended it";
    h.run(0.1f);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], end == End::Countdown ? engine::ShowResult::Finished : engine::ShowResult::Skipped);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(h.net.showing(), "");
    EXPECT_EQ(h.rt.timeScale, 1.0f);
    // Allows the same time as the first load had at the top, so the next video is expected without
    // a new request from the game.
    h.run(1.1f);
    EXPECT_TRUE(h.videos().isReady(std::nullopt)) << "the placement loads its next video";
  }
}

TEST(TestAdNetworkTest, BeforeItIsStartedNothingIsSentAndNoVideoLoads) {
  // The runtime's consent gate starts the network only once the policy is accepted; asked
  // directly before that, the network itself sends nothing.
  testsupport::LogLines log;
  // Built by hand because Harness has no consent key in its configuration, and it is the key that
  // keeps the runtime from starting the network.
  TestAdNetwork net(TestAdMode::Fill, {});
  engine::RuntimeConfig config;
  config.adConsentKey = "PrivacyPolicyAccepted";
  engine::RuntimeServices services;
  services.ads = &net;
  engine::Runtime rt(config, services);
  auto banner =
      net.banners().createBannerView("unit/banner", {engine::AdSize::kFullWidth, 50}, engine::AdPosition::Bottom);
  banner->loadAd(request());
  // Five seconds of frames, well beyond the 1.1 s in which a started network has a video ready, so
  // a missing video is not just a late one.
  for (int i = 0; i < 100; ++i) rt.runFrame(kDt);
  EXPECT_FALSE(net.rewardedVideos().isReady("rewardedVideo"));
  EXPECT_TRUE(log.contains("TestAds: not started: the request for 'unit/banner' is not sent"));
  EXPECT_TRUE(log.contains("TestAds: banner 'unit/banner' failed to load [the network is not started]"));
  EXPECT_FALSE(log.contains("TestAds: started"));
  EXPECT_EQ(net.screenInsets({1080, 1920}), engine::Insets{}) << "no strip is held for it";

  // Consent is given while the runtime is already running, so the gate has to notice the change
  // without a restart.
  rt.prefs().setInt("PrivacyPolicyAccepted", 1);
  for (int i = 0; i < 30; ++i) rt.runFrame(kDt);
  EXPECT_TRUE(log.contains("TestAds: started (fill); rewarded videos 'rewardedVideo', 'video'"));
  EXPECT_TRUE(net.rewardedVideos().isReady("rewardedVideo")) << "the videos load once started";
}

TEST(TestAdNetworkTest, SettingsFileKeepsDefaultsAndNamesABadKey) {
  testsupport::TempDir dir("adsettings");
  TestAdSettings s;
  std::string error;
  ASSERT_TRUE(platform::loadTestAdSettings(
      dir.write("ads.json",
                R"({"rewardedVideo": {"gameId": "42", "testMode": false}, "testNetwork": {"videoSeconds": 2.5}})"),
      s, &error))
      << error;
  EXPECT_EQ(s.videoGameId, "42");
  EXPECT_FALSE(s.videoTestMode);
  EXPECT_EQ(s.videoSeconds, 2.5f);
  // The file does not mention this setting, so it must keep its default instead of being reset.
  EXPECT_EQ(s.interstitialLoadSeconds, TestAdSettings{}.interstitialLoadSeconds);
  // Read by the one strict reader of outside JSON, as every other file is: each a line that
  // names the file and the place, cut short, and nothing of the defaults changed.
  const std::string deep =
      R"({"testNetwork": {"videoSeconds": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
  // One mebibyte of text, used both as a wrong value and inside a string that is never closed, to
  // show that messages do not echo their input in full.
  const std::string huge(1 << 20, 'x');
  // Each pair holds a file's text and a fragment its error must contain. 1e400 is beyond the range
  // of a double, which ends near 1.8e308, and the last case puts a terminal escape in a key, which
  // must be reported as visible text.
  const std::pair<std::string, std::string> bad[] = {
      {R"({"testNetwork": {"videoSeconds": -1}})",
       "'testNetwork.videoSeconds': expected seconds between 0 and 3600, got -1"},
      {R"({"rewardedVideo": {"defaultPlacement": "other"}})",
       "'rewardedVideo.defaultPlacement': 'other' is not one of"},
      {R"({"rewardedVideo": {"placements": []}})", "'rewardedVideo.placements': expected a list of names"},
      {"{", "ads.json: line 1: parse error: "},
      {"{\n  \"testNetwork\": {\"videoSeconds\": 2,}\n}", "ads.json: line 2: parse error: "},
      {deep, "ads.json: line 1: nested deeper than 128 levels"},
      {R"({"testNetwork": {"videoSeconds": 1e400}})", "ads.json: line 1: number overflow parsing '1e400'"},
      {R"({"testNetwork": {"videoSeconds": 2, "videoSeconds": 3}})", "'testNetwork.videoSeconds' appears twice"},
      {R"({"testNetwork": {"videoSecond": 2}})", "'testNetwork.videoSecond': unknown setting"},
      {R"({"testNetwork": {"videoSeconds": ")" + huge + R"("}})",
       "'testNetwork.videoSeconds': expected seconds between 0 and 3600, got \"xxx"},
      {R"({"rewardedVideo": {"gameId": ")" + huge, "ads.json: line 1: parse error: "},
      {R"({"\u001b[2J": 1})", "'\\x1b[2J': unknown setting"},
  };
  for (const auto& [text, message] : bad) {
    // Fresh defaults for each case, so a value taken from an earlier file cannot hide or fake a
    // change.
    TestAdSettings t;
    const std::string file = dir.write("ads.json", text);
    EXPECT_FALSE(platform::loadTestAdSettings(file, t, &error)) << text.substr(0, 80);
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(message), std::string::npos) << error.substr(0, 300);
    // The path may be any length, so it is allowed for separately; the rest of the message has to
    // stay under 200 bytes.
    EXPECT_LT(error.size(), file.size() + 200) << "cut short: " << error.substr(0, 300);
    // A raw newline would split the one-line message, and a raw escape character could control the
    // terminal that prints it.
    EXPECT_EQ(error.find_first_of("\n\x1b"), std::string::npos) << error;
    // Matters most for the file with the trailing comma: its value 2 is valid and comes before the
    // error, yet it must not be kept.
    EXPECT_EQ(t.videoSeconds, TestAdSettings{}.videoSeconds) << "nothing of a refused file is taken";
  }
  std::filesystem::create_directories(dir.file("folder.json"));
  // On Linux opening a folder for reading can succeed and fail only at the first read, so this
  // case needs a message of its own.
  EXPECT_FALSE(platform::loadTestAdSettings(dir.file("folder.json"), s, &error));
  EXPECT_EQ(error, dir.file("folder.json") + ": a folder, not the ad settings");
  EXPECT_FALSE(platform::loadTestAdSettings(dir.file("none.json"), s, &error));
  EXPECT_EQ(error, dir.file("none.json") + ": cannot open the ad settings [No such file or directory]");
}

// The heights fit the width times 50 / 320, cut to whole dp and then limited: 411 gives 64.2 and
// so 64, 640 gives 100 but is held to 15% of 360, which is 54, and 800 gives 125 but is held to
// 90.
TEST(TestAdNetworkTest, AdaptiveBannerHeightFollowsTheWidthWithinItsLimits) {
  const std::pair<engine::Vec2, int> cases[] = {
      {{320, 568}, 50},                     // small phone: the classic 320 x 50
      {{360, 640}, 56},                     // phone, portrait
      {{411, 731}, 64},  {{640, 360}, 54},  // phone, landscape: at most 15% of the height
      {{800, 1280}, 90},                    // tablet: at most 90
  };
  for (const auto& [screen, height] : cases)
    EXPECT_EQ(platform::adaptiveBannerHeightDp(screen, static_cast<int>(screen.x)), height)
        << screen.x << "x" << screen.y;
}
