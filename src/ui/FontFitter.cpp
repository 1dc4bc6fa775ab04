/*
 * Copies the node's height to its label as the font size. Update calls SetSize each frame while
 * the stored height is 0, so height is both the result and the switch that ends the retries.
 */
#include "ui/FontFitter.h"

#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"

namespace {

// Truncation toward zero; a height beyond the integers (or not a number) is treated as 0.
int truncateHeight(float height) {
  // The range check has to come before the cast, since converting a float that int cannot hold is
  // undefined. 48.9 gives 48, infinity gives 0.
  if (!std::isfinite(height) || std::fabs(height) >= static_cast<float>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(height);
}

}  // namespace

void FontFitter::Update() {
  if (height != 0) return;
  SetSize();
}

void FontFitter::SetSize() {
  height = truncateHeight(node().size().y);
  if (height < 1) return;
  if (auto* label = node().getComponent<engine::Text>()) {
    label->fontSize = static_cast<float>(height);
  } else if (!reportedMissingLabel_) {
    reportedMissingLabel_ = true;
    engine::log::write("FontFitter", "no text label to fit on '" + node().path() + "'");
  }
}

void FontFitter::reflect(engine::TypeBuilder<FontFitter>& t) {
  t.field("height", &FontFitter::height).op("SetSize", &FontFitter::SetSize);
}
