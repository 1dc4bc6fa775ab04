#pragma once
// The rewarded video that opens a locked animal tile. The unlock dialog hands over the tile
// node's name; a video watched to its end stores the tile as open and refreshes its lock. One
// component serves the whole run: the first one created claims inst and survives scene
// loads; a later copy destroys its own node at once.
#include <optional>
#include <string>

#include "engine/Ads.h"
#include "engine/Component.h"
#include "engine/Reflect.h"

class ShowQuilloAd : public engine::Component {
 public:
  static inline bool isInternetConnected = false;       ///< nothing sets or reads it
  std::string description = "Параметры для QuilloAdS";  ///< a caption for the scene data
  /// The placement; "" in scene data means the default placement, and becomes no value at
  /// the first ShowAd.
  std::optional<std::string> ZoneID = std::string("rewardedVideo");
  std::string QuilloKey = "Введити QuilloID";  ///< the service's game id as entered; unread
  bool QuilloTestMode = false;                 ///< the service's test mode as entered; unread
  /// The tile the current (or last) video is meant to open: its node's name and preference key.
  std::optional<std::string> tempUnlockObject;
  static inline engine::Ref<ShowQuilloAd> inst;

  void Awake() override;
  /// Asks for a video that opens `tempObject`; returns at once, the outcome comes later.
  void ShowAd(const std::string& tempObject);

  static void reflect(engine::TypeBuilder<ShowQuilloAd>& t);

 private:
  void AdCallbackhandler(engine::ShowResult result);
  void ADSSetParams();
  /// The player's one kind of message: the long toast with the "ErrAds" text.
  static void showErrorToast();
};
