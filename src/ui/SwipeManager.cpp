#include "ui/SwipeManager.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Runtime.h"

namespace {

float length(engine::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

void SwipeManager::DetectSwipe() {
  engine::Runtime& rt = engine::Runtime::get();
  const engine::Input& input = rt.input();
  const auto now = static_cast<float>(rt.time());
  if (input.touchCount() > 0) {
    const engine::Touch& touch = input.touch(0);
    if (touch.phase == engine::Touch::Phase::Began) {
      firstPressPos = touch.position;
      startTime = now;
    }
    // A moving, resting or cancelled finger finishes no stroke.
    if (touch.phase != engine::Touch::Phase::Ended) return;
    secondPressPos = touch.position;
    currentSwipe = secondPressPos - firstPressPos;
  } else {
    if (input.mouseButtonDown()) {
      firstClickPos = input.mousePosition();
      startTime = now;
    } else {
      swipeDirection = Swipe::None;
    }
    if (!input.mouseButtonUp()) return;
    secondClickPos = input.mousePosition();
    currentSwipe = secondClickPos - firstClickPos;
  }

  const float strokeLength = length(currentSwipe);
  swipeSpeed = strokeLength / rt.screenSize().y / (now - startTime) * 5.0f;
  if (strokeLength < minSwipeLength) {
    swipeDirection = Swipe::None;
    return;
  }
  swipeLength = strokeLength;
  // A stroke of no length (a minimum set to 0) has no direction. Each component divided by the
  // length, not multiplied by its inverse: a stroke exactly on a sector's bound stays on it.
  currentSwipe = strokeLength > 1e-5f ? engine::Vec2{currentSwipe.x / strokeLength, currentSwipe.y / strokeLength}
                                      : engine::Vec2{};
  const float x = currentSwipe.x, y = currentSwipe.y;
  // Up is accepted about 53 degrees either side of vertical, the others only 30.
  if (y > 0 && x > -0.8f && x < 0.8f) swipeDirection = Swipe::Up;
  else if (y < 0 && x > -0.5f && x < 0.5f) swipeDirection = Swipe::Down;
  else if (x < 0 && y > -0.5f && y < 0.5f) swipeDirection = Swipe::Left;
  else if (x > 0 && y > -0.5f && y < 0.5f) swipeDirection = Swipe::Right;
}

void SwipeManager::reflect(engine::TypeBuilder<SwipeManager>& t) {
  t.field("minSwipeLength", &SwipeManager::minSwipeLength)
      .field("firstPressPos", &SwipeManager::firstPressPos)
      .field("secondPressPos", &SwipeManager::secondPressPos)
      .field("firstClickPos", &SwipeManager::firstClickPos)
      .field("secondClickPos", &SwipeManager::secondClickPos)
      .field("startTime", &SwipeManager::startTime);
}
