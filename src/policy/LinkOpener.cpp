/*
 * Turns a click on a label into opening the link under it, directly or through the gate.
 */
#include "policy/LinkOpener.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Runtime.h"

namespace PolicyPopup {

void LinkOpener::OnPointerClick(engine::PointerEventData& eventData) {
  const auto* label = node().getComponent<engine::Text>();
  if (!label) return;
  const engine::Vec2 screen = engine::Runtime::get().screenSize();
  // On a 720 x 1280 screen this is 720 / 360 * 48 = 96 pixels.
  const float fingerPixels = std::min(screen.x, screen.y) / 360.0f * 48.0f;  // 48 dp
  const std::string link = label->linkAt(eventData.position, fingerPixels);
  if (link.empty()) return;
  // Holds its own copy of the link, so it can still run after the click has returned.
  const auto open = [link] { engine::Runtime::get().system().openUrl(link); };
  if (engine::ClickGate* check = gate.get()) check->request(open);
  else open();
}

}  // namespace PolicyPopup
