/*
 * Ties the Button on the same node to a share: a click builds the text and a file name and hands
 * them, with the picture, to the run's Share, which does the work at the end of the frame.
 */
#include "share/BtnShare.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "game/MainController.h"
#include "localisation/Localization.h"
#include "share/Share.h"

void BtnShare::Start() {
  auto* button = node().getComponent<engine::Button>();
  if (!button) {
    engine::log::write("BtnShare", "node '" + node().path() + "' has no Button; nothing to listen to");
    return;
  }
  // A click after this component is gone finds null and does nothing.
  engine::Ref<BtnShare> self(this);
  button->addListener([self] {
    if (BtnShare* b = self.get()) b->OnClick();
  });
}

std::string BtnShare::shareText(const std::string& link) {
  // Blanks between the first parts must come from the localised texts: "Look! " and "Game" give
  // "Look! Game#fennowick " and then the link.
  return Localization::inst.GetString("share") + Localization::inst.GetString("appName") + "#fennowick " + link;
}

void BtnShare::OnClick() {
  // Share appends ".png" to this name itself.
  const std::string file = MainController::shareFileName(engine::Runtime::get().time());
  if (Share* share = Share::Instance.get()) share->OnShareTextWithImage(shareText(storeLink), tex, file);
  else engine::log::write("BtnShare", "no Share in this run; nothing shared");
}

void BtnShare::reflect(engine::TypeBuilder<BtnShare>& t) {
  t.field("tex", &BtnShare::tex).field("storeLink", &BtnShare::storeLink);
}
