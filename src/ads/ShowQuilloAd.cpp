/*
 * Plays a rewarded video and, when it is watched to the end, opens the tile it was asked for.
 * ShowAd stores the tile's name and starts the video; the result arrives later in
 * AdCallbackhandler, which either opens the tile through ADSSetParams, shows the error toast or
 * just logs a skip. tempUnlockObject links the two halves.
 */
#include "ads/ShowQuilloAd.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/Selector.h"
#include "localisation/Localization.h"
#include "share/NativeFeatues.h"

void ShowQuilloAd::Awake() { engine::claimLongLivedInstance(inst, *this); }

void ShowQuilloAd::ShowAd(const std::string& tempObject) {
  // Kept in a member because the result callback carries the outcome but not the tile.
  tempUnlockObject = tempObject;
  if (ZoneID && ZoneID->empty()) ZoneID.reset();
  engine::ShowOptions options;
  // The result may come after this component is gone (the app is closing).
  options.resultCallback = [self = engine::Ref<ShowQuilloAd>(this)](engine::ShowResult result) {
    if (self) self->AdCallbackhandler(result);
  };
  auto& videos = engine::Runtime::get().ads().rewardedVideos();
  if (videos.isReady(ZoneID)) {
    videos.show(ZoneID, std::move(options));
    return;
  }
  showErrorToast();
}

void ShowQuilloAd::AdCallbackhandler(engine::ShowResult result) {
  switch (result) {
    case engine::ShowResult::Failed: showErrorToast(); break;
    case engine::ShowResult::Skipped: engine::log::debug("Ad skipped. Son, I am dissapointed in you"); break;
    case engine::ShowResult::Finished: ADSSetParams(); break;
  }
}

void ShowQuilloAd::ADSSetParams() {
  // Without a name there is no preference key to write, so the reward stops here.
  if (!tempUnlockObject || tempUnlockObject->empty()) {
    engine::log::write("Ads", "a finished video names no tile; nothing is opened");
    return;
  }
  auto& runtime = engine::Runtime::get();
  // Written before the tile is looked up, so the unlock is recorded even if the player has left
  // that scene.
  runtime.prefs().setInt(*tempUnlockObject, 1);
  engine::Node* tile = runtime.scenes().findActive(*tempUnlockObject);
  Selector* selector = tile ? tile->getComponent<Selector>() : nullptr;
  engine::log::write("Ads", "video finished: '" + *tempUnlockObject + "' is open" +
                                (selector ? "" : " (its tile is not on screen; it opens next time)"));
  if (selector) selector->Unlocker();
}

void ShowQuilloAd::showErrorToast() {
  const std::string text = Localization::inst.GetString("ErrAds");
  engine::log::write("Ads", "no video to show; the player is told '" + text + "'");
  // Without a NativeFeatues instance the toast is skipped, and the log line above is the sole
  // trace.
  if (NativeFeatues* native = NativeFeatues::inst.get()) native->ShowLongToast(text);
}

void ShowQuilloAd::reflect(engine::TypeBuilder<ShowQuilloAd>& t) {
  t.field("description", &ShowQuilloAd::description)
      .field("ZoneID", &ShowQuilloAd::ZoneID)
      .field("QuilloKey", &ShowQuilloAd::QuilloKey)
      .field("QuilloTestMode", &ShowQuilloAd::QuilloTestMode)
      .field("tempUnlockObject", &ShowQuilloAd::tempUnlockObject)
      .op("ShowAd", &ShowQuilloAd::ShowAd);
}
