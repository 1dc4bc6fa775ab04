/*
 * On Start, writes the Localization::inst text for `key` into the node's label, or logs that the
 * node has none.
 */
#include "localisation/L18n.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "localisation/Localization.h"

void L18n::Start() {
  auto* label = node().getComponent<engine::Text>();
  if (!label) {
    engine::log::write("L18n", "node '" + node().path() + "' has no text label");
    return;
  }
  label->text = Localization::inst.GetString(key);
}

void L18n::reflect(engine::TypeBuilder<L18n>& t) { t.field("key", &L18n::key); }
