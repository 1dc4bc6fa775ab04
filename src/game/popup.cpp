/*
 * Runs a two-button dialog. Init stores a name and shows the panel; from there either button hides
 * it, the confirm button first handing the name to the ad component. Start loads the theme's
 * pictures and connects the buttons, and the Back key takes the close button's path.
 */
#include "game/popup.h"

#include "ads/ShowQuilloAd.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

void popup::Awake() { inst = this; }

std::string popup::themeFolder(ColorPopUp color) {
  // The enum value is the index into the names, so both must keep the same order: white is 1 and
  // gives "Popup/white".
  return std::string("Popup/") + engine::EnumNames<ColorPopUp>::names[static_cast<int>(color)];
}

void popup::Start() {
  const std::string folder = themeFolder(PopUpColor);
  auto& resources = engine::Runtime::get().resources();
  // A missing picture leaves its image without one; the dialog still works.
  auto setSprite = [&](engine::Node* holder, const std::string& path) {
    if (!holder) return;
    if (auto* image = holder->getComponent<engine::Image>()) image->sprite = resources.sprite(path);
  };
  setSprite(do_ ? &do_->node() : nullptr, folder + "/do");
  setSprite(close_ ? &close_->node() : nullptr, folder + "/close");
  setSprite(bg_.get(), folder + "/bg");
  if (DescriptionText)
    DescriptionText->color = PopUpColor == ColorPopUp::white ? engine::Color{0, 0, 0, 1} : engine::Color{1, 1, 1, 1};
  const engine::Ref<popup> self(this);
  if (do_)
    do_->addListener([self] {
      if (self) self->onDo();
    });
  if (close_)
    close_->addListener([self] {
      if (self) self->onClose();
    });
}

void popup::Init(const std::string& name) {
  tempName = name;
  if (StatObj) StatObj->setActive(true);
}

bool popup::OnBackKey() {
  // False leaves the key to others. A panel that is hidden through a parent counts as closed too.
  if (!StatObj || !StatObj->activeInHierarchy()) return false;
  onClose();
  return true;
}

void popup::onDo() {
  // Without the ad component the press is only logged; the panel closes either way.
  if (ShowQuilloAd* ads = ShowQuilloAd::inst.get()) ads->ShowAd(tempName.value_or(std::string()));
  else engine::log::write("popup", "no ShowQuilloAd in this run: no video to show");
  if (StatObj) StatObj->setActive(false);
}

void popup::onClose() {
  if (StatObj) StatObj->setActive(false);
}

void popup::reflect(engine::TypeBuilder<popup>& t) {
  t.field("PopUpColor", &popup::PopUpColor)
      .field("do_", &popup::do_)
      .field("close_", &popup::close_)
      .field("DescriptionText", &popup::DescriptionText)
      .field("bg_", &popup::bg_)
      .field("tempName", &popup::tempName)
      .field("StatObj", &popup::StatObj)
      .op("Init", &popup::Init);
}
