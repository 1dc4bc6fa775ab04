/*
 * Watches the Selector on the same node and, when its lock flag falls from true to false, plays a
 * sound and runs a short animation. Start builds the hidden sparkles and notes where the padlock
 * rests, Update spots the change and counts left_ down, and pose sets the whole look from one
 * progress number, so no frame builds on the one before.
 */
#include "game/UnlockCheer.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Tween.h"
#include "engine/Ui.h"
#include "game/Selector.h"
#include "sound/SoundController.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr int kMostSparkles = 32;

void setAlpha(engine::Node& n, float alpha) {
  if (auto* image = n.getComponent<engine::Image>()) image->color.a = std::clamp(alpha, 0.0f, 1.0f);
}
}  // namespace

void UnlockCheer::Start() {
  for (int i = 0; i < std::clamp(sparkles, 0, kMostSparkles); ++i) {
    auto star = std::make_unique<engine::Node>("sparkle" + std::to_string(i + 1));
    auto* image = star->addComponent<engine::Image>();
    image->sprite = sparkle;
    // The sparkles lie over the tile and must not catch its taps.
    image->raycastTarget = false;
    star->setActive(false);
    stars_.push_back(node().addChild(std::move(star)));
  }
  // pose offsets the padlock from this spot, so a repeated cheer does not add to the last rise.
  if (engine::Node* lock = openLock.get()) lockAt_ = lock->layout().anchoredPosition;
}

void UnlockCheer::Update() {
  if (const Selector* tile = node().getComponent<Selector>()) {
    // The first frame only learns the state the tile came with.
    if (watching_ && wasLocked_ && !tile->isLock) cheer();
    watching_ = true;
    wasLocked_ = tile->isLock;
  }
  if (left_ <= 0) return;
  // Stopping at exactly 0 gives pose a last call with progress 1, which hides the padlock and
  // sparkles.
  left_ = std::max(0.0f, left_ - engine::Runtime::get().deltaTime());
  pose(1 - left_ / seconds);
}

void UnlockCheer::cheer() {
  if (SoundController* controller = SoundController::Instance.get()) controller->Play(sound, false);
  left_ = std::max(seconds, 0.01f);
  pose(0);  // this frame already shows it
}

void UnlockCheer::pose(float t) {
  const float k = std::clamp(t, 0.0f, 1.0f);
  const bool on = k < 1;
  const engine::Vec2 size = node().size();
  const float out = engine::ease(engine::Ease::OutQuad, k);
  // A pop and two smaller swings back.
  const float bounce = 1 + 0.14f * std::sin(3 * kPi * k) * (1 - k) * (1 - k);
  // The swing peaks near 1.10 at k = 1/6, and its damping reaches 0 at k = 1, so the tile ends at
  // scale 1.
  node().setLocalScale({bounce, bounce, 1});

  if (engine::Node* lock = openLock.get()) {
    lock->setActive(on);
    lock->layout().anchoredPosition = lockAt_ + engine::Vec2{0, size.y * 0.3f * out};
    lock->layout().rotation = -14 * out;
    setAlpha(*lock, k < 0.35f ? 1 : 1 - (k - 0.35f) / 0.65f);
  }
  const float n = static_cast<float>(std::max<std::size_t>(stars_.size(), 1));
  for (std::size_t i = 0; i < stars_.size(); ++i) {
    engine::Node* star = stars_[i].get();
    if (!star) continue;
    star->setActive(on);
    // The half step turns the ring: 8 sparkles start at 22.5 degrees and follow every 45.
    const float angle = 2 * kPi * (static_cast<float>(i) + 0.5f) / n;
    const float reach = 0.18f + 0.5f * out;
    engine::RectTransform& l = star->layout();
    l.anchorMin = l.anchorMax = {0.5f, 0.5f};
    l.anchoredPosition = {std::cos(angle) * size.x * reach, std::sin(angle) * size.y * reach};
    const float grow = k < 0.2f ? k / 0.2f : 1 - 0.5f * (k - 0.2f) / 0.8f;
    l.sizeDelta = engine::Vec2{size.x, size.x} * (0.22f * grow);
    l.rotation = 160 * k;
    setAlpha(*star, k < 0.6f ? 1 : 1 - (k - 0.6f) / 0.4f);
  }
}

void UnlockCheer::reflect(engine::TypeBuilder<UnlockCheer>& t) {
  t.field("sound", &UnlockCheer::sound)
      .field("openLock", &UnlockCheer::openLock)
      .field("sparkle", &UnlockCheer::sparkle)
      .field("sparkles", &UnlockCheer::sparkles)
      .field("seconds", &UnlockCheer::seconds);
}
