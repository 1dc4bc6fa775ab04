/*
 * Enters the game's component classes in a type registry, each under a text name, in one straight
 * run of calls with no branches and no state of its own. In each call the template argument picks
 * the C++ class and the string gives its name. A new component needs both its header above and its
 * own line below, because the class must be declared where it is named.
 */
#include "game/GameTypes.h"

#include "ads/AdMobController.h"
#include "ads/ShowQuilloAd.h"
#include "engine/Reflect.h"
#include "game/AnimalLife.h"
#include "game/Animals.h"
#include "game/BackHandler.h"
#include "game/DugController.h"
#include "game/MainController.h"
#include "game/MainMenuControll.h"
#include "game/Manager.h"
#include "game/MilkSurface.h"
#include "game/PullHint.h"
#include "game/SceneMusic.h"
#include "game/Selector.h"
#include "game/ShareReward.h"
#include "game/StageLayout.h"
#include "game/TapWobble.h"
#include "game/TeatPress.h"
#include "game/bgChanger.h"
#include "game/drop_animation.h"
#include "game/dugMoverHandler.h"
#include "game/licens_popup.h"
#include "game/popup.h"
#include "localisation/DLocalizationManager.h"
#include "localisation/DLocalizeMe.h"
#include "localisation/DTextSource.h"
#include "localisation/GUILocalizationTool.h"
#include "localisation/ImageLocalizer.h"
#include "localisation/L18n.h"
#include "localisation/LanguageController.h"
#include "policy/LinkOpener.h"
#include "policy/PolicyManager.h"
#include "policy/PolicyScreenOrientation.h"
#include "policy/PolicyView.h"
#include "policy/PolicyWindow.h"
#include "share/BtnShare.h"
#include "share/NativeFeatues.h"
#include "share/Share.h"
#include "share/share_change_image.h"
#include "share/textScoreOnShare.h"
#include "sound/SoundController.h"
#include "sound/SoundManager.h"
#include "ui/CoverWidth.h"
#include "ui/FontFitter.h"
#include "ui/LandscapeLayout.h"
#include "ui/ParentalGate.h"
#include "ui/RepeatImage.h"
#include "ui/ShrinkToFit.h"
#include "ui/SmoothCounter.h"
#include "ui/SwipeManager.h"
#include "ui/TileGrid.h"
#include "ui/ToolboxDemo.h"

// The compiler does not tie a class to its string. Renaming a class leaves the registered name as
// it was, and a misspelt string still builds, so change the two together only when the registered
// name is meant to change.
void registerGameTypes(engine::TypeRegistry& registry) {
  registry.addComponent<SoundController>("SoundController");
  registry.addComponent<Animals>("Animals");
  registry.addComponent<MainController>("MainController");
  registry.addComponent<Manager>("Manager");
  registry.addComponent<dugMoverHandler>("dugMoverHandler");
  registry.addComponent<DugController>("DugController");
  registry.addComponent<L18n>("L18n");
  registry.addComponent<ImageLocalizer>("ImageLocalizer");
  registry.addComponent<LanguageController>("LanguageController");
  // The string leaves out the DTools namespace, so a class called DTextSource in another namespace
  // would need a different string to stay distinct.
  registry.addComponent<DTools::DTextSource>("DTextSource");
  registry.addComponent<DTools::DLocalizationManager>("DLocalizationManager");
  registry.addComponent<DTools::DLocalizeMe>("DLocalizeMe");
  registry.addComponent<DTools::GUILocalizationTool>("GUILocalizationTool");
  // The PolicyPopup classes also go in under their bare names, without the namespace.
  registry.addComponent<PolicyPopup::PolicyManager>("PolicyManager");
  registry.addComponent<PolicyPopup::PolicyView>("PolicyView");
  registry.addComponent<PolicyPopup::PolicyWindow>("PolicyWindow");
  registry.addComponent<PolicyPopup::LinkOpener>("LinkOpener");
  registry.addComponent<PolicyPopup::PolicyScreenOrientation>("PolicyScreenOrientation");
  registry.addComponent<share_change_image>("share_change_image");
  registry.addComponent<textScoreOnShare>("textScoreOnShare");
  registry.addComponent<MainMenuControll>("MainMenuControll");
  registry.addComponent<drop_animation>("drop_animation");
  // A separate class from popup, which is registered below from its own header.
  registry.addComponent<licens_popup>("licens_popup");
  registry.addComponent<BackHandler>("BackHandler");
  registry.addComponent<bgChanger>("bgChanger");
  registry.addComponent<Selector>("Selector");
  registry.addComponent<popup>("popup");
  // This name and the next differ only in the case of one letter, the m of Mob, yet they stand for
  // two distinct classes. Evening out the spelling would make the two names collide.
  registry.addComponent<AdMobController>("AdMobController");
  registry.addComponent<AdmobController>("AdmobController");
  registry.addComponent<ShowQuilloAd>("ShowQuilloAd");
  // This is the component class at global scope, not the method MainController::Share.
  registry.addComponent<Share>("Share");
  // The class, its header and the string share this spelling; correcting the string alone would
  // change the name under which the registry knows the class.
  registry.addComponent<NativeFeatues>("NativeFeatues");
  registry.addComponent<BtnShare>("BtnShare");
  registry.addComponent<SoundManager>("SoundManager");
  registry.addComponent<SmoothCounter>("SmoothCounter");
  registry.addComponent<SwipeManager>("SwipeManager");
  registry.addComponent<FontFitter>("FontFitter");
  registry.addComponent<RepeatImage>("RepeatImage");
  registry.addComponent<ToolboxDemo>("ToolboxDemo");
  registry.addComponent<ParentalGate>("ParentalGate");
  registry.addComponent<MilkSurface>("MilkSurface");
  registry.addComponent<TeatPress>("TeatPress");
  registry.addComponent<AnimalLife>("AnimalLife");
  registry.addComponent<PullHint>("PullHint");
  registry.addComponent<ShareReward>("ShareReward");
  registry.addComponent<StageLayout>("StageLayout");
  registry.addComponent<SceneMusic>("SceneMusic");
  registry.addComponent<TapWobble>("TapWobble");
  registry.addComponent<LandscapeLayout>("LandscapeLayout");
  registry.addComponent<TileGrid>("TileGrid");
  registry.addComponent<CoverWidth>("CoverWidth");
  registry.addComponent<ShrinkToFit>("ShrinkToFit");
}
