/*
 * On Start, replaces the sprite of the node's Image when the device language is exactly "Russian".
 */
#include "localisation/ImageLocalizer.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"

void ImageLocalizer::Start() {
  // Tested first, so a missing image is logged only on Russian devices.
  if (engine::Runtime::get().system().deviceLanguage() != "Russian") return;
  auto* image = node().getComponent<engine::Image>();
  if (!image) {
    engine::log::write("ImageLocalizer", "node '" + node().path() + "' has no image");
    return;
  }
  image->sprite = russian;
}

void ImageLocalizer::reflect(engine::TypeBuilder<ImageLocalizer>& t) { t.field("russian", &ImageLocalizer::russian); }
