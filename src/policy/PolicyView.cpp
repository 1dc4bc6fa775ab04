/*
 * Init picks a layout, styles it, fills its labels from the text source and shows it; Update then
 * raises the canvas group's alpha frame by frame until it reaches 1. Init can run more than once,
 * so its wiring has to bear repeating. What accepting means is left to whoever sets
 * OnUserAcceptsPolicy, which is looked up at the click, not when the button is wired.
 */
#include "policy/PolicyView.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace PolicyPopup {

// Joins the main text and the coloured link. KO puts a blank after the link and JP none; other
// codes put the main text first, then a blank and the link.
std::string PolicyView::body(const std::string& language, const std::string& urlLink,
                             const std::function<std::string(const char* key)>& text) {
  // Korean and Japanese put the link first; the texts are asked for in piece order.
  if (language == "KO" || language == "JP") {
    std::string out = "<link=" + urlLink + "><#0099ff>";
    out += text("main_text_policy");
    out += language == "KO" ? "</color></link> " : "</color></link>";
    out += text("main_text");
    return out;
  }
  std::string out = text("main_text");
  out += " <link=" + urlLink + "><#0099ff>";
  out += text("main_text_policy");
  out += "</color></link>";
  return out;
}

void PolicyView::Init(PolicyViewOrientation orientation, const PolicyViewStyle& viewStyle, const std::string& urlLink,
                      DTools::DTextSource* textSource) {
  if (orientation == PolicyViewOrientation::Landscape) window = windowLandscape;
  else if (orientation == PolicyViewOrientation::Portrait) window = windowPortrait;
  PolicyWindow* shown = window.get();
  if (!shown) {
    engine::log::write("PolicyView", "'" + node().path() + "' has no window for this orientation");
    return;
  }
  shown->Style(viewStyle);

  const std::string device = engine::Runtime::get().system().deviceLanguage();
  const auto it = std::find_if(_SystemLanguagesToCodes.begin(), _SystemLanguagesToCodes.end(),
                               [&](const auto& entry) { return entry.first == device; });
  // A device language missing from the table, or listed with an empty code, falls back to EN:
  // "Korean" gives KO, "French" gives EN.
  language = it == _SystemLanguagesToCodes.end() || it->second.empty() ? DEFAULT_LANGUAGE_CODE : it->second;

  if (!textSource) engine::log::write("PolicyView", "'" + node().path() + "' was given no text source");
  // Without a source each text is empty, but the window is still shown and OK still wired.
  const auto text = [textSource](const char* key) {
    return textSource ? textSource->GetLocalText(key) : std::string();
  };
  if (shown->headerText) shown->headerText->text = text("header_text");
  const std::string bodyText = body(language, urlLink, text);
  if (shown->mainText) shown->mainText->text = bodyText;
  const std::string okText = text("button_ok");
  if (shown->okText) shown->okText->text = okText;

  if (engine::Button* ok = shown->okButton.get()) {
    // Without this, a second Init on the same layout would make one click call the handler twice.
    ok->removeAllListeners();
    // The Ref is checked at the click, so a button that outlives the view does nothing.
    ok->addListener([self = engine::Ref<PolicyView>(this)] {
      if (self && self->OnUserAcceptsPolicy) self->OnUserAcceptsPolicy();
    });
  }
  shown->node().setActive(true);
}

void PolicyView::Update() {
  engine::CanvasGroup* group = transitionCanvas.get();
  // Init leaves alpha as it is, so running it again after the fade does not start another.
  if (!group || group->alpha >= 1) return;
  // A zero (or negative) duration shows the window at once instead of dividing by zero.
  const float step = transitionsDuration > 0 ? engine::Runtime::get().deltaTime() / transitionsDuration : 1.0f;
  // With a duration of 0.5 and frames of 0.1 seconds the step is 0.2, about five frames from 0 to
  // 1; the clamp stops the last one overshooting.
  group->alpha = std::clamp(group->alpha + step, 0.0f, 1.0f);
}

void PolicyView::reflect(engine::TypeBuilder<PolicyView>& t) {
  t.field("language", &PolicyView::language)
      .field("windowLandscape", &PolicyView::windowLandscape)
      .field("windowPortrait", &PolicyView::windowPortrait)
      .field("window", &PolicyView::window)
      .field("transitionCanvas", &PolicyView::transitionCanvas)
      .field("transitionsDuration", &PolicyView::transitionsDuration);
}

}  // namespace PolicyPopup
