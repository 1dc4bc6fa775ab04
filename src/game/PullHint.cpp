/*
 * Shows a hand that demonstrates the pull when the player has been idle in a round. Update adds up
 * idle time and, past idleSeconds, works out position and opacity afresh from the time elapsed,
 * one teat per cycle. Each squirt, reported by Manager's event, sets the count back to zero and
 * hides the hand.
 */
#include "game/PullHint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "game/DugController.h"
#include "game/MainController.h"
#include "game/Manager.h"

void PullHint::Start() {
  // Manager claims its instance in Awake, so it can be found here; without one no squirt would
  // reset the count.
  if (Manager* manager = Manager::GetInstance()) manager->squirted.subscribe(this, &PullHint::onSquirt);
  hide();
}

bool PullHint::isShowing() const { return hand && hand->activeSelf(); }

void PullHint::onSquirt() {
  idle_ = 0;
  hide();
}

void PullHint::hide() {
  if (hand) hand->setActive(false);
}

// Picks among the active children of the game menu that carry a DugController, looked up on each
// call. With two teats, cycle 0 takes the inner one, cycle 1 the other, cycle 2 the inner again.
// The cycle must not be negative, which Update ensures by returning earlier.
engine::Node* PullHint::teatFor(int cycle) const {
  const MainController* controller = MainController::GetInstance();
  const engine::Node* screen = controller ? controller->gameMenu.get() : nullptr;
  if (!screen) return nullptr;
  std::vector<engine::Node*> teats;
  for (const auto& child : screen->children())
    if (child->activeSelf() && child->getComponent<DugController>()) teats.push_back(child.get());
  if (teats.empty()) return nullptr;
  // Inner teats first: they are the easiest to reach.
  std::sort(teats.begin(), teats.end(), [](engine::Node* a, engine::Node* b) {
    return std::fabs(a->localPosition().x) < std::fabs(b->localPosition().x);
  });
  return teats[static_cast<std::size_t>(cycle) % teats.size()];
}

void PullHint::Update() {
  const Manager* manager = Manager::GetInstance();
  engine::Node* h = hand.get();
  if (!h || !manager || manager->mainScreen) {
    // Time outside a round does not count, so a new round waits the full idleSeconds.
    idle_ = 0;
    hide();
    return;
  }
  idle_ += engine::Runtime::get().deltaTime();
  const float shown = idle_ - idleSeconds;
  if (shown < 0) return hide();
  const int cycle = static_cast<int>(shown / cycleSeconds);
  engine::Node* teat = teatFor(cycle);
  if (!teat) return hide();
  h->setActive(true);
  // In each cycle: come in at the teat, pull down, let go and fade, rest.
  const float t = std::fmod(shown, cycleSeconds) / cycleSeconds;
  // The pull runs from 0.15 to 0.6 of the cycle: at 0.375 the hand is half of pullDistance down.
  // The hand fades in until 0.15, stays solid until 0.7 and is gone by 0.85; at 0.775 its alpha is
  // 0.5.
  const float pull = t < 0.15f ? 0 : t < 0.6f ? engine::ease(engine::Ease::InOutQuad, (t - 0.15f) / 0.45f) : 1;
  const float alpha = t < 0.15f ? t / 0.15f : t < 0.7f ? 1 : t < 0.85f ? 1 - (t - 0.7f) / 0.15f : 0;
  const engine::Rect r = teat->worldRect();
  const float scale = node().localToWorld().d;  // canvas units to pixels
  h->setWorldPosition({r.x + r.w * 0.5f, r.y + r.h * 0.55f - pull * pullDistance * scale, 0});
  if (auto* image = h->getComponent<engine::Image>()) image->color.a = alpha;
}

void PullHint::reflect(engine::TypeBuilder<PullHint>& t) {
  t.field("hand", &PullHint::hand)
      .field("idleSeconds", &PullHint::idleSeconds)
      .field("pullDistance", &PullHint::pullDistance)
      .field("cycleSeconds", &PullHint::cycleSeconds);
}
