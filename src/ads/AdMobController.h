#pragma once
// The game's banner and interstitial, and the count of scene changes that decides when an
// interstitial shows. One controller serves the whole run: the first one created claims
// Instance and survives scene loads, and initialises the ad service before its first frame;
// a later copy destroys its own node, so the count goes on in the first.
#include "ads/AdControllerBase.h"

class AdMobController : public AdControllerBase {
 public:
  static inline engine::Ref<AdMobController> Instance;
  /// Scene changes counted in this run; memory only.
  int loadingsCount = 0;

  void Awake() override;
  void Start() override;
  /// First call: starts the service and its mediation adapter, then loads the banner and
  /// the interstitial. Any other call turns ads off, as RemoveAds does.
  void Init(bool need) override;
  /// Counts a scene change: an odd count before it asks for an interstitial at once, so the
  /// 2nd, 4th, 6th... change of a run shows one when it is loaded.
  void SceneLoading();

  /// The one way the game's scene changes are counted: SceneLoading on Instance. Without a
  /// controller the change is logged and not counted.
  static void countSceneChange();

  static void reflect(engine::TypeBuilder<AdMobController>& t);

 protected:
  /// The anchored adaptive size of the current orientation, across the whole screen.
  engine::AdSize bannerSize(engine::BannerAdService& service) const override;
};

/// The older ad controller: the same banner and interstitial logic without the shared
/// instance, the scene-change count and the service's initialisation, and with the fixed
/// smart-banner size. Nothing in the game creates or calls it; scene data may. (Declared
/// here: a file of its own would differ from this one only in case.)
class AdmobController : public AdControllerBase {
 public:
  static void reflect(engine::TypeBuilder<AdmobController>& t) { reflectShared(t); }

 protected:
  engine::AdSize bannerSize(engine::BannerAdService& service) const override { return service.smartBannerSize(); }
};
