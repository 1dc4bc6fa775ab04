#pragma once
// The banner-and-interstitial logic that AdMobController and the older AdmobController share:
// their fields, the ad requests, showing and reloading the interstitial, turning ads off.
// They differ in start-up and in the banner's size (see the two classes).
#include <memory>
#include <optional>
#include <string>

#include "engine/Ads.h"
#include "engine/Component.h"
#include "engine/Reflect.h"
#include "engine/Task.h"

class AdControllerBase : public engine::Component {
 public:
  std::string bannerId;  ///< the banner's ad unit id; a setting of the scene data
  std::string interId;   ///< the interstitial's ad unit id; a setting of the scene data
  /// Once false, false for the rest of the run.
  bool isEnabled = true;
  std::unique_ptr<engine::InterstitialAd> interstitial;
  std::unique_ptr<engine::BannerView> bannerView;
  /// The request of the interstitial's first load, kept for every reload.
  std::optional<engine::AdRequest> requestInterstitial;
  bool inited = false;
  /// The developer's own test device, 32 upper-case hex digits; a setting. "" adds none.
  std::string testDeviceId;

  virtual void Init(bool need);
  /// Shows the interstitial now (`time` <= 0) or after `time` seconds of game time.
  void Show(float time);
  /// True whenever ads are off.
  bool IsLoaded() const;
  void RemoveAds();
  /// The interstitial's closed event: fetches the next one while ads are on.
  void HandleAdClosed(engine::InterstitialAd* sender, const engine::AdEventArgs& args);

  /// Registers the shared fields and operations on `t`, in the classes' field order.
  template <class T>
  static void reflectShared(engine::TypeBuilder<T>& t) {
    t.field("bannerId", &T::bannerId)
        .field("interId", &T::interId)
        .field("isEnabled", &T::isEnabled)
        .field("inited", &T::inited)
        .field("testDeviceId", &T::testDeviceId)
        .template op<bool>("Init", &T::Init)
        .template op<float>("Show", &T::Show)
        .op("RemoveAds", &T::RemoveAds);
  }

 protected:
  /// The banner's size: the controllers ask the service for different kinds.
  virtual engine::AdSize bannerSize(engine::BannerAdService& service) const = 0;
  void RequestBanner();
  void RequestInterstitial();
  engine::Task WaitAndShowAd(float waitTime);

 private:
  engine::AdRequest buildRequest() const;
};
