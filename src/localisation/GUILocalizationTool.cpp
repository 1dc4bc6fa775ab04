/*
 * On Start, sets each listed label to the text that DLocalizationManager gives for its key, with
 * one shared fill step for both lists.
 */
#include "localisation/GUILocalizationTool.h"

#include "engine/Log.h"
#include "localisation/DLocalizationManager.h"

namespace DTools {

void Localized::fill(engine::Text* label, const std::string& key) {
  const std::string text = DLocalizationManager::Instance()->GetLocalText(key);
  // A missing label costs only its own entry: the loops in Start carry on with the rest.
  if (!label) {
    engine::log::write("GUILocalizationTool", "the entry for key '" + key + "' has no label");
    return;
  }
  label->text = text;
}

void GUILocalizationTool::Start() {
  for (LocalizedText& entry : localizedTexts) entry.Localize();
  for (LocalizedTextMP& entry : localizedTextMPs) entry.Localize();
}

void GUILocalizationTool::reflect(engine::TypeBuilder<GUILocalizationTool>& t) {
  t.field("localizedTexts", &GUILocalizationTool::localizedTexts)
      .field("localizedTextMPs", &GUILocalizationTool::localizedTextMPs);
}

}  // namespace DTools
