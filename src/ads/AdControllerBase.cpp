/*
 * Requests a banner and an interstitial, shows the interstitial on demand and loads the next one
 * when it closes. Init(true) starts both requests once; the closed event leads to HandleAdClosed,
 * which reloads with the request kept from the first load. Turning ads off hides the banner but
 * keeps the interstitial object, so the isEnabled check is what stops further reloads.
 */
#include "ads/AdControllerBase.h"

#include <cctype>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace {

bool isDeviceId(const std::string& id) {
  if (id.size() != 32) return false;
  // Lower-case digits are refused: 32 characters with one 'a' among them fail.
  for (const char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

}  // namespace

void AdControllerBase::Init(bool need) {
  if (need && !inited) {
    inited = true;
    // A malformed id earns a log line and nothing more; buildRequest still adds it.
    if (!testDeviceId.empty() && !isDeviceId(testDeviceId))
      engine::log::write("Ads", "'" + node().path() + "': testDeviceId '" + testDeviceId +
                                    "' is not 32 upper-case hex digits; the service may not know it");
    RequestBanner();
    RequestInterstitial();
    return;
  }
  // Reached by Init(false) and also by a second Init(true), since inited is already set.
  isEnabled = false;
  if (bannerView) bannerView->hide();
}

engine::AdRequest AdControllerBase::buildRequest() const {
  engine::AdRequestBuilder builder;
  builder.addTestDevice(engine::AdRequestBuilder::kSimulator);
  if (!testDeviceId.empty()) builder.addTestDevice(testDeviceId);
  return builder.build();
}

void AdControllerBase::RequestBanner() {
  if (!isEnabled) return;
  auto& service = engine::Runtime::get().ads().banners();
  bannerView = service.createBannerView(bannerId, bannerSize(service), engine::AdPosition::Bottom);
  if (bannerView) bannerView->loadAd(buildRequest());
}

void AdControllerBase::RequestInterstitial() {
  if (!isEnabled) return;
  interstitial = engine::Runtime::get().ads().banners().createInterstitial(interId);
  if (!interstitial) return;
  // Stored before the load because HandleAdClosed needs it to fetch the next ad.
  requestInterstitial = buildRequest();
  interstitial->loadAd(*requestInterstitial);
  // The interstitial may outlive this controller on the service's side.
  interstitial->onAdClosed(
      [self = engine::Ref<AdControllerBase>(this)](engine::InterstitialAd& sender, const engine::AdEventArgs& args) {
        if (self) self->HandleAdClosed(&sender, args);
      });
}

void AdControllerBase::HandleAdClosed(engine::InterstitialAd*, const engine::AdEventArgs&) {
  if (!isEnabled || !interstitial || !requestInterstitial) return;
  interstitial->loadAd(*requestInterstitial);
}

void AdControllerBase::Show(float time) {
  if (!isEnabled) {
    HandleAdClosed(interstitial.get(), {});
    return;
  }
  if (time > 0) {
    // Returns at once; readiness is tested after the wait, so an ad that finishes loading
    // meanwhile can still show.
    startTask(WaitAndShowAd(time));
    return;
  }
  if (interstitial && interstitial->isLoaded()) {
    interstitial->show();
  } else {
    engine::log::write("Ads", "no interstitial loaded; none shown");
  }
}

engine::Task AdControllerBase::WaitAndShowAd(float waitTime) {
  co_await engine::seconds(waitTime);
  if (interstitial && interstitial->isLoaded()) interstitial->show();
}

bool AdControllerBase::IsLoaded() const {
  if (!isEnabled) return true;
  return interstitial && interstitial->isLoaded();
}

void AdControllerBase::RemoveAds() {
  isEnabled = false;
  if (bannerView) bannerView->hide();
}
