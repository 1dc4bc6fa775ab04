/*
 * Drives the animal's breathing, blinks, head tilts and calls from one running clock and a few
 * countdown timers. Update advances them by the frame time, while taps and squirts only set timers
 * and tilt parameters. pose() then derives scale, head rotation and eye and mouth visibility from
 * that state alone, so running it more than once in a frame does no harm.
 */
#include "game/AnimalLife.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/Manager.h"
#include "sound/SoundController.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kBlinkSeconds = 0.14f;
}  // namespace

void AnimalLife::Start() {
  // Read before the first pose(), which overwrites the node's scale with a multiple of this one.
  restScale_ = node().localScale();
  if (Manager* manager = Manager::GetInstance()) manager->squirted.subscribe(this, &AnimalLife::onSquirt);
  nextBlink_ = engine::Runtime::get().random().range(1.5f, 3.5f);
  pose();
}

void AnimalLife::Update() {
  auto& runtime = engine::Runtime::get();
  const float dt = runtime.deltaTime();
  clock_ += dt;
  eyesClosedLeft_ = std::max(0.0f, eyesClosedLeft_ - dt);
  mouthOpenLeft_ = std::max(0.0f, mouthOpenLeft_ - dt);
  tiltLeft_ = std::max(0.0f, tiltLeft_ - dt);
  nextBlink_ -= dt;
  if (nextBlink_ <= 0) {
    closeEyes(kBlinkSeconds);
    nextBlink_ = runtime.random().range(2.0f, 5.0f);
  }
  pose();
}

void AnimalLife::OnPointerDown(engine::PointerEventData&) {
  closeEyes(kBlinkSeconds);
  // lastCall_ is shared with onSquirt, so a call made while milking also holds off the next tap's
  // call and tilt.
  if (clock_ - lastCall_ >= callCooldownSeconds) {
    tilt(9, 0.6f, 1);
    call();
  }
  pose();  // this frame already shows the answer
}

void AnimalLife::onSquirt() {
  closeEyes(0.3f);  // a happy squint
  tilt(5, 0.36f, 2);
  auto& random = engine::Runtime::get().random();
  if (clock_ - lastCall_ >= milkedCallGapSeconds && random.range(0.0f, 1.0f) < milkedCallChance) call();
  pose();
}

void AnimalLife::call() {
  lastCall_ = clock_;
  mouthOpenLeft_ = 0.6f;
  if (SoundController* sound = SoundController::Instance.get()) sound->Play(voice, false);
}

// The longer time wins: a 0.14 s blink cannot cut short a 0.3 s squint.
void AnimalLife::closeEyes(float seconds) { eyesClosedLeft_ = std::max(eyesClosedLeft_, seconds); }

// Replaces a running tilt, starting again from upright. `waves` counts half sine waves: 1 swings
// to one side and back, 2 to both sides.
void AnimalLife::tilt(float degrees, float seconds, float waves) {
  tiltDegrees_ = degrees;
  tiltSeconds_ = tiltLeft_ = seconds;
  tiltWaves_ = waves;
}

void AnimalLife::pose() {
  float breath = std::sin(2 * kPi * clock_ / breathSeconds);
  // With 6 steps, a breath of 0.4 becomes round(2.4) / 6 = 0.33.
  if (breathSteps > 0) breath = std::round(breath * static_cast<float>(breathSteps)) / static_cast<float>(breathSteps);
  node().setLocalScale(
      {restScale_.x * (1 - breathDepth * 0.3f * breath), restScale_.y * (1 + breathDepth * breath), restScale_.z});
  if (engine::Node* h = head.get()) {
    float angle = 0;
    if (tiltLeft_ > 0 && tiltSeconds_ > 0) {
      // Progress from 0 to 1. Halfway through a tap's 9 degree tilt: 9 * 1 * 0.75 = 6.75, shown as
      // 7 in one-degree steps.
      const float p = 1 - tiltLeft_ / tiltSeconds_;
      // Out and back (a tilt) or out, over and back (a nod), easing off towards the end.
      angle = tiltDegrees_ * std::sin(kPi * tiltWaves_ * p) * (1 - p * 0.5f);
      if (tiltStepDegrees > 0) angle = std::round(angle / tiltStepDegrees) * tiltStepDegrees;
    }
    h->layout().rotation = angle;
  }
  if (engine::Node* b = blink.get()) b->setActive(eyesClosedLeft_ > 0);
  if (engine::Node* m = mouth.get()) m->setActive(mouthOpenLeft_ > 0);
}

void AnimalLife::reflect(engine::TypeBuilder<AnimalLife>& t) {
  t.field("head", &AnimalLife::head)
      .field("blink", &AnimalLife::blink)
      .field("mouth", &AnimalLife::mouth)
      .field("voice", &AnimalLife::voice)
      .field("callCooldownSeconds", &AnimalLife::callCooldownSeconds)
      .field("milkedCallChance", &AnimalLife::milkedCallChance)
      .field("milkedCallGapSeconds", &AnimalLife::milkedCallGapSeconds)
      .field("breathSeconds", &AnimalLife::breathSeconds)
      .field("breathDepth", &AnimalLife::breathDepth)
      .field("breathSteps", &AnimalLife::breathSteps)
      .field("tiltStepDegrees", &AnimalLife::tiltStepDegrees);
}
