#pragma once
// Shows how to milk: after some seconds of play without a squirt, a hand takes a teat and pulls
// it down, again and again, going from teat to teat. The first squirt hides it until the next
// idle spell; it never shows while the game is not running (the share menu is up).
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class PullHint : public engine::Component {
 public:
  engine::Ref<engine::Node> hand;
  float idleSeconds = 3;
  /// How far the hand pulls, in canvas units.
  float pullDistance = 170;
  float cycleSeconds = 1.7f;

  bool isShowing() const;

  void Start() override;
  void Update() override;
  static void reflect(engine::TypeBuilder<PullHint>& t);

 private:
  void onSquirt();
  void hide();
  /// The teat the hand goes to in cycle `cycle`, among the teats on the game screen (gameMenu);
  /// nullptr if none.
  engine::Node* teatFor(int cycle) const;

  float idle_ = 0;
};
