/*
 * Runs the show from one clock, showTime_. onShown sets it to -1 and queues a task; the task waits
 * out the frame and calls startShow, which sets the clock to 0, and from then on Update moves the
 * rays and confetti by it. Enabling the component and the controller's event both lead to onShown,
 * so a second call has to restart the show without repeating the jingle.
 */
#include "game/ShareReward.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "game/MainController.h"
#include "sound/SoundController.h"

namespace {

constexpr float kBounceSeconds = 0.55f;
constexpr float kRaysGrowSeconds = 0.5f;
constexpr float kRaysDegreesPerSecond = 18;
constexpr float kGravity = 900;  // canvas units per second squared
constexpr engine::Color kColours[] = {{1.0f, 0.42f, 0.42f, 1},  {1.0f, 0.79f, 0.24f, 1},  {0.37f, 0.83f, 0.42f, 1},
                                      {0.31f, 0.64f, 0.88f, 1}, {0.72f, 0.55f, 0.94f, 1}, {1.0f, 0.56f, 0.67f, 1}};

}  // namespace

void ShareReward::Awake() {
  if (MainController* controller = MainController::GetInstance())
    controller->shareMenuShown.subscribe(this, &ShareReward::onShown);
}

void ShareReward::OnEnable() {
  // Enabling allows the jingle again; an event that comes while the component stays enabled
  // restarts the show silently.
  celebrated_ = false;
  onShown();
}

void ShareReward::onShown() {
  auto& runtime = engine::Runtime::get();
  showTime_ = -1;
  if (engine::Node* c = card.get()) {
    // A bounce still running would go on writing the scale, so it is ended before the card is put
    // at its rest size.
    runtime.tweens().kill(*c, false);
    c->setLocalScale({1, 1, 1});
  }
  if (!celebrated_) {
    celebrated_ = true;
    if (SoundController* sound = SoundController::Instance.get()) sound->Play(jingle, false);
    if (engine::Node* r = rays.get()) r->setLocalScale({0, 0, 1});
    for (auto& p : pieces_)
      if (p.node) p.node->setActive(false);
  }
  stopAllTasks();  // shown and announced in the same frame: one show
  startTask(showAfterCapture());
}

engine::Task ShareReward::showAfterCapture() {
  // The picture is read at the end of the frame that drew the finished card; changes made
  // from here on are drawn in the next one.
  co_await engine::endOfFrame();
  startShow();
}

void ShareReward::startShow() {
  showTime_ = 0;
  if (engine::Node* c = card.get()) {
    // A springy bounce about the rest size: up, a little under, back.
    engine::Runtime::get()
        .tweens()
        .to(*c, {0}, {1}, kBounceSeconds,
            [node = engine::Ref<engine::Node>(c)](const float* t) {
              // Peaks near t = 0.23 at about 1.07, dips near t = 0.68 to about 0.97, and the
              // factor (1 - t) brings it to exactly 1 at the end.
              const float s = 1 + 0.09f * std::sin(t[0] * 3.14159265f * 2.2f) * (1 - t[0]);
              if (node) node->setLocalScale({s, s, 1});
            })
        .setEase(engine::Ease::Linear);
  }
  makeConfetti();
}

void ShareReward::makeConfetti() {
  engine::Node* parent = confetti.get();
  if (!parent) return;
  auto& random = engine::Runtime::get().random();
  const engine::Vec2 area = parent->size();
  // Pieces are made once and used again by later shows. Colours go round by index, so with six of
  // them piece 6 has the colour of piece 0.
  while (static_cast<int>(pieces_.size()) < confettiPieces) {
    auto made = std::make_unique<engine::Node>("piece");
    // Anchored to the parent's bottom-left corner, the point the burst positions below are counted
    // from.
    made->layout().anchorMin = made->layout().anchorMax = {0, 0};
    auto* image = made->addComponent<engine::Image>();
    image->raycastTarget = false;
    image->color = kColours[pieces_.size() % std::size(kColours)];
    pieces_.push_back({parent->addChild(std::move(made))});
  }
  for (auto& p : pieces_) {
    engine::Node* n = p.node.get();
    if (!n) continue;
    const bool round = random.range(0, 3) == 0;
    n->layout().sizeDelta = round ? engine::Vec2{22, 22} : engine::Vec2{34, 18};
    // From a burst over the card's top, thrown up and out, falling with a flutter.
    p.position = {area.x * 0.5f + random.range(-200.0f, 200.0f), area.y * 0.62f + random.range(-40.0f, 80.0f)};
    p.velocity = {random.range(-700.0f, 700.0f), random.range(300.0f, 1100.0f)};
    p.spin = random.range(-540.0f, 540.0f);
    n->layout().anchoredPosition = p.position;
    n->layout().rotation = random.range(0.0f, 360.0f);
    n->setActive(true);
  }
}

void ShareReward::Update() {
  if (showTime_ < 0) return;
  auto& runtime = engine::Runtime::get();
  const float dt = runtime.deltaTime();
  showTime_ += dt;
  if (engine::Node* r = rays.get()) {
    // Growth stops at 1 after half a second; OutBack overshoots full size a little before it
    // settles there.
    const float grow = std::min(1.0f, showTime_ / kRaysGrowSeconds);
    const float s = engine::ease(engine::Ease::OutBack, grow);
    r->setLocalScale({s, s, 1});
    float angle = -showTime_ * kRaysDegreesPerSecond;
    // With 1 degree steps, 0.1 s gives -1.8, which rounds to -2, so the rotation changes about 18
    // times a second.
    if (raysStepDegrees > 0) angle = std::round(angle / raysStepDegrees) * raysStepDegrees;
    r->layout().rotation = angle;
  }
  for (auto& p : pieces_) {
    engine::Node* n = p.node.get();
    if (!n || !n->activeSelf()) continue;
    p.velocity.y -= kGravity * dt;
    // The power of dt makes the slowing independent of frame rate: two steps of 0.5 s leave 0.35
    // of the speed, as one of 1 s does.
    p.velocity.x *= std::pow(0.35f, dt);  // air slows the throw
    p.position = p.position + p.velocity * dt;
    // The sway goes only into the drawn position, never into p.position, so it does not build up;
    // spin serves as its phase and keeps pieces out of step.
    n->layout().anchoredPosition = {p.position.x + std::sin(showTime_ * 6 + p.spin) * 14, p.position.y};
    n->layout().rotation += p.spin * dt;
    if (showTime_ > confettiSeconds || p.position.y < -60) n->setActive(false);
  }
}

void ShareReward::reflect(engine::TypeBuilder<ShareReward>& t) {
  t.field("card", &ShareReward::card)
      .field("rays", &ShareReward::rays)
      .field("confetti", &ShareReward::confetti)
      .field("jingle", &ShareReward::jingle)
      .field("confettiPieces", &ShareReward::confettiPieces)
      .field("confettiSeconds", &ShareReward::confettiSeconds)
      .field("raysStepDegrees", &ShareReward::raysStepDegrees);
}
