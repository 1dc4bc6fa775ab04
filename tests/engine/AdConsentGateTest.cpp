// The ad services behind a grown-up's consent: nothing reaches them before the consent
// preference holds 1; then they start and get what waited, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "game/FakeAds.h"
#include "support/TestSupport.h"

namespace {

// The expected "consent given" log line further down spells this key out, so the two must change
// together.
constexpr const char* kKey = "PrivacyPolicyAccepted";
constexpr float kDt = 1.0f / 60;

struct Gated {
  // The preference is written after the runtime has been constructed, so a stored 1 is first seen
  // by a frame and not by the constructor.
  explicit Gated(std::optional<int> stored = std::nullopt) : rt(config(), services()) {
    if (stored) rt.prefs().setInt(kKey, *stored);
  }
  static engine::RuntimeConfig config() {
    engine::RuntimeConfig c;
    c.adConsentKey = kKey;
    return c;
  }
  // Hands out a pointer to the fake while the runtime is being constructed, which works because
  // the fake is declared, and therefore built, before the runtime.
  engine::RuntimeServices services() {
    engine::RuntimeServices s;
    s.ads = &fake;
    return s;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.runFrame(kDt);
  }
  /// Whether the services have been started or asked anything at all.
  bool untouched() const {
    // The empty strings and lists matter as much as the zero counters: a unit name or a placement
    // recorded here would mean that a request had got through without a start.
    return fake.starts == 0 && fake.initializations == 0 && fake.mediations == 0 && fake.bannerUnit.empty() &&
           fake.interstitialUnit.empty() && fake.askedReady.empty() && fake.shownPlacements.empty();
  }

  // The order of these three members is needed. The log is in place before the runtime can write
  // to it, and the fake outlives the runtime that holds a pointer to it, since members are
  // destroyed in reverse order.
  testsupport::LogLines log;
  gametest::FakeAds fake;
  engine::Runtime rt;
};

engine::AdRequest request(const std::string& device) {
  return engine::AdRequestBuilder().addTestDevice(device).build();
}

}  // namespace

TEST(AdConsentGateTest, NothingReachesTheServicesBeforeConsentAndWhatWaitedIsSentInOrderAfter) {
  Gated g;
  engine::AdServices& ads = g.rt.ads();
  std::vector<std::string> order;
  // The callback has to wait as well. The list is compared as a whole after consent, so an early
  // or a second call would show.
  ads.banners().initialize([&] { order.push_back("initialised"); });
  ads.banners().initializeMediation();
  auto banner =
      ads.banners().createBannerView("unit/banner", {engine::AdSize::kFullWidth, 56}, engine::AdPosition::Bottom);
  // Hidden before any platform banner exists. The state has to be remembered and applied to the
  // real banner once it is made.
  banner->hide();
  banner->loadAd(request("first"));
  banner->loadAd(request("second"));  // the last load asked for is the one sent
  auto dropped = ads.banners().createBannerView("unit/dropped", {}, engine::AdPosition::Top);
  dropped->loadAd(request("dropped"));
  // Letting go of the view also drops its waiting load: after consent the fake has received one
  // banner request, the one carrying "second".
  dropped.reset();
  auto inter = ads.banners().createInterstitial("unit/inter");
  inter->loadAd(request("inter"));
  int closed = 0;
  // The sender has to be the object the game holds, not the platform's own interstitial behind it.
  inter->onAdClosed([&](engine::InterstitialAd& sender, const engine::AdEventArgs&) {
    EXPECT_EQ(&sender, inter.get());
    ++closed;
  });
  // Answered without asking the services; the later check that nothing was touched includes the
  // list of placements asked about.
  EXPECT_FALSE(ads.rewardedVideos().isReady(std::string("rewardedVideo")));
  std::vector<engine::ShowResult> results;
  ads.rewardedVideos().show(std::string("rewardedVideo"), {[&](engine::ShowResult r) { results.push_back(r); }});
  EXPECT_TRUE(results.empty()) << "the result comes later, on the main thread";
  EXPECT_FALSE(inter->isLoaded());
  // Showing without consent has no effect and is not kept for later: the count of shows is 1 after
  // the one explicit show that follows consent.
  inter->show();

  g.frames(600);  // ten seconds on the policy window
  EXPECT_TRUE(g.untouched());
  // One element after 600 frames: the failure is delivered exactly once.
  EXPECT_EQ(results, std::vector<engine::ShowResult>{engine::ShowResult::Failed});
  EXPECT_EQ(ads.screenInsets({1080, 1920}), engine::Insets{}) << "nothing is drawn";
  // Several requests and 600 frames still produce a single waiting line.
  EXPECT_EQ(std::count_if(g.log.lines.begin(), g.log.lines.end(),
                          [](const std::string& l) { return l.rfind("Ads: waiting for consent", 0) == 0; }),
            1);

  // OK: the next frame starts the services and sends what waited, in the order it was asked.
  g.rt.prefs().setInt(kKey, 1);
  EXPECT_EQ(g.fake.starts, 0) << "the services start in the frame's ad phase";
  g.frames(1);
  EXPECT_TRUE(g.log.contains("Ads: consent given ('PrivacyPolicyAccepted' is 1): the ad services start"));
  EXPECT_EQ(g.fake.starts, 1);
  EXPECT_EQ(order, std::vector<std::string>{"initialised"});
  EXPECT_EQ(g.fake.mediations, 1);
  EXPECT_EQ(g.fake.bannerUnit, "unit/banner") << "a banner let go of before consent is never made";
  ASSERT_EQ(g.fake.bannerRequests.size(), 1u);
  // The test device serves as a label for the request, which tells the two loads apart.
  EXPECT_EQ(g.fake.bannerRequests[0].testDevices, std::vector<std::string>{"second"});
  ASSERT_NE(g.fake.banner, nullptr);
  EXPECT_TRUE(g.fake.banner->hidden);
  ASSERT_EQ(g.fake.interstitialRequests.size(), 1u);
  EXPECT_EQ(g.fake.interstitialUnit, "unit/inter");

  // From now on the views made before consent pass everything on.
  banner->show();
  EXPECT_FALSE(g.fake.banner->hidden);
  EXPECT_TRUE(inter->isLoaded());
  inter->show();
  EXPECT_EQ(g.fake.shows, 1);
  g.fake.interstitial->close();
  EXPECT_EQ(closed, 1) << "the platform's closed event is the game's interstitial's";
  EXPECT_TRUE(ads.rewardedVideos().isReady(std::string("rewardedVideo")));
  // The preference still holds 1 in these frames, so the start has to be remembered and not
  // repeated whenever the key is read.
  g.frames(5);
  EXPECT_EQ(g.fake.starts, 1) << "started once";
}

TEST(AdConsentGateTest, OnlyAStoredOneIsConsentAndAGivenOneStartsTheServicesInTheFirstFrame) {
  // The 2 rules out a test for any non-zero value, and the missing entry must behave like 0.
  const struct {
    std::optional<int> stored;
    bool starts;
  } cases[] = {{std::nullopt, false}, {0, false}, {2, false}, {1, true}};
  for (const auto& c : cases) {
    Gated g(c.stored);
    const std::string what = c.stored ? std::to_string(*c.stored) : "nothing";
    EXPECT_EQ(g.fake.starts, 0) << what << ": not while the runtime is made";
    g.frames(1);
    EXPECT_EQ(g.fake.starts, c.starts ? 1 : 0) << what;
    // No ad was asked for in this test, so the waiting line comes from the frame itself and not
    // from a request.
    EXPECT_EQ(g.log.contains("Ads: waiting for consent"), !c.starts) << what;
  }
}

TEST(AdConsentGateTest, WithoutAConsentKeyTheServicesStartWithTheRuntimeAndSayNothing) {
  testsupport::LogLines log;
  gametest::FakeAds fake;
  engine::RuntimeServices services;
  services.ads = &fake;
  engine::Runtime rt(engine::RuntimeConfig{}, services);
  // No frame has run yet: without a key the constructor starts the services, and the load below
  // reaches the fake at once.
  EXPECT_EQ(fake.starts, 1);
  auto banner = rt.ads().banners().createBannerView("unit", {}, engine::AdPosition::Bottom);
  banner->loadAd(request("device"));
  EXPECT_EQ(fake.bannerRequests.size(), 1u);
  EXPECT_TRUE(log.lines.empty());
}
