/*
 * Stands between the game and the platform's ad services, holding calls back before the start and
 * passing them through after it. Early calls become closures in waiting_, which start() runs in
 * order once consent is found; beginFrame() calls it every frame. A banner or interstitial made
 * early is a wrapper round a shared record. The wrapper owns the record, while the queued closure
 * only watches it and fills in the platform's object later.
 */
#include "engine/AdConsentGate.h"

#include <utility>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Prefs.h"

namespace engine {

namespace {

// A banner or an interstitial asked for before consent: what the game did with it meanwhile,
// and the platform's own object once the services have started.
struct HeldBanner {
  std::unique_ptr<BannerView> view;
  // Holds one request, so a later loadAd() before consent replaces the earlier: loading A and then
  // B sends B alone.
  std::optional<AdRequest> load;
  bool hidden = false;
};

class GatedBanner final : public BannerView {
 public:
  explicit GatedBanner(std::shared_ptr<HeldBanner> held) : held_(std::move(held)) {}
  void loadAd(const AdRequest& request) override {
    if (held_->view) held_->view->loadAd(request);
    else held_->load = request;
  }
  void show() override {
    if (held_->view) held_->view->show();
    else held_->hidden = false;
  }
  void hide() override {
    if (held_->view) held_->view->hide();
    else held_->hidden = true;
  }

 private:
  std::shared_ptr<HeldBanner> held_;  // the one owner: the waiting call holds it weakly
};

class GatedInterstitial;

struct HeldInterstitial {
  std::unique_ptr<InterstitialAd> ad;
  std::optional<AdRequest> load;
  GatedInterstitial* owner = nullptr;  // raises the closed events; lives as long as this
};

class GatedInterstitial final : public InterstitialAd {
 public:
  explicit GatedInterstitial(std::shared_ptr<HeldInterstitial> held) : held_(std::move(held)) { held_->owner = this; }
  void loadAd(const AdRequest& request) override {
    if (held_->ad) held_->ad->loadAd(request);
    else held_->load = request;
  }
  bool isLoaded() const override { return held_->ad && held_->ad->isLoaded(); }
  // A show before the platform's ad exists is dropped and not remembered, so no interstitial opens
  // by itself when consent arrives.
  void show() override {
    if (held_->ad) held_->ad->show();
  }
  /// The platform's interstitial is made: its closed events become this one's.
  void attach(std::unique_ptr<InterstitialAd> ad) {
    held_->ad = std::move(ad);
    if (!held_->ad) return;
    // The game deals with the wrapper, so the platform ad's closing is raised again there. This is
    // hooked up before the held load goes out. The raw owner pointer holds because the wrapper's
    // record owns the ad.
    held_->ad->onAdClosed([owner = this](InterstitialAd&, const AdEventArgs&) { owner->raiseClosed(); });
    if (held_->load) held_->ad->loadAd(*std::exchange(held_->load, std::nullopt));
  }

 private:
  std::shared_ptr<HeldInterstitial> held_;
};

}  // namespace

AdConsentGate::AdConsentGate(AdServices& services, const Preferences& prefs, std::string consentKey,
                             std::shared_ptr<MainThreadQueue> results)
    : services_(services), prefs_(prefs), consentKey_(std::move(consentKey)), results_(std::move(results)) {
  // consented() is true for an empty key, so the services start inside the constructor and no call
  // is queued.
  if (consentKey_.empty()) start();
}

AdConsentGate::~AdConsentGate() = default;

bool AdConsentGate::consented() const { return consentKey_.empty() || prefs_.getInt(consentKey_) == 1; }

void AdConsentGate::start() {
  if (started_ || !consented()) return;
  // Set before anything runs, so a callback that comes back into the gate goes straight to the
  // services and a nested start() returns at once.
  started_ = true;
  if (!consentKey_.empty()) log::write("Ads", "consent given ('" + consentKey_ + "' is 1): the ad services start");
  services_.start();
  // The calls run from a local list, which nothing they do through the gate can grow or
  // reallocate; clear() makes sure the moved-from member is empty.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& call : waiting) call();
}

void AdConsentGate::beginFrame(float unscaledDeltaSeconds) {
  // Looked at first, so the frame that finds consent also gives the services their beginFrame().
  start();
  if (started_) {
    services_.beginFrame(unscaledDeltaSeconds);
  } else if (!saidWaiting_) {
    saidWaiting_ = true;
    log::write("Ads", "waiting for consent: no ad service is started or asked anything until '" + consentKey_ +
                          "' holds 1 (the privacy policy accepted)");
  }
}

Insets AdConsentGate::screenInsets(Vec2 screenPixels) const {
  return started_ ? services_.screenInsets(screenPixels) : Insets{};
}

void AdConsentGate::whenStarted(std::function<void()> call) {
  if (started_) call();
  else waiting_.push_back(std::move(call));
}

void AdConsentGate::initialize(std::function<void()> onComplete) {
  // The lambda is mutable so that onComplete can be moved out; in a const one the move would fall
  // back to a copy.
  whenStarted(
      [this, onComplete = std::move(onComplete)]() mutable { services_.banners().initialize(std::move(onComplete)); });
}

void AdConsentGate::initializeMediation() {
  whenStarted([this] { services_.banners().initializeMediation(); });
}

// Sizes are worked out on the device from the screen; they ask no network.
AdSize AdConsentGate::anchoredAdaptiveBannerSize(int widthDp) const {
  return services_.banners().anchoredAdaptiveBannerSize(widthDp);
}

AdSize AdConsentGate::smartBannerSize() const { return services_.banners().smartBannerSize(); }

std::unique_ptr<BannerView> AdConsentGate::createBannerView(const std::string& unitId, AdSize size,
                                                            AdPosition position) {
  if (started_) return services_.banners().createBannerView(unitId, size, position);
  auto held = std::make_shared<HeldBanner>();
  waiting_.push_back([this, weak = std::weak_ptr(held), unitId, size, position] {
    auto banner = weak.lock();
    if (!banner) return;  // the game let it go before consent
    banner->view = services_.banners().createBannerView(unitId, size, position);
    if (!banner->view) return;
    // Replays the state left by the calls made meanwhile, hiding before loading: loadAd(A),
    // hide(), loadAd(B) becomes hide(), loadAd(B).
    if (banner->hidden) banner->view->hide();
    if (banner->load) banner->view->loadAd(*std::exchange(banner->load, std::nullopt));
  });
  return std::make_unique<GatedBanner>(std::move(held));
}

std::unique_ptr<InterstitialAd> AdConsentGate::createInterstitial(const std::string& unitId) {
  if (started_) return services_.banners().createInterstitial(unitId);
  auto held = std::make_shared<HeldInterstitial>();
  waiting_.push_back([this, weak = std::weak_ptr(held), unitId] {
    auto interstitial = weak.lock();
    if (interstitial && interstitial->owner)
      interstitial->owner->attach(services_.banners().createInterstitial(unitId));
  });
  return std::make_unique<GatedInterstitial>(std::move(held));
}

bool AdConsentGate::isReady(const std::optional<std::string>& placementId) const {
  return started_ && services_.rewardedVideos().isReady(placementId);
}

void AdConsentGate::show(const std::optional<std::string>& placementId, ShowOptions options) {
  if (started_) {
    services_.rewardedVideos().show(placementId, std::move(options));
    return;
  }
  log::write("Ads", "no rewarded video before consent: '" + placementId.value_or("") + "' is not asked for");
  // Handed to the queue and not called directly from show(); without a callback or a queue no
  // result is reported.
  if (options.resultCallback && results_)
    results_->post([callback = std::move(options.resultCallback)] { callback(ShowResult::Failed); });
}

}  // namespace engine
