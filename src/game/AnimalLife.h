#pragma once
// Makes the animal on the game screen alive: it breathes and blinks while idle, tilts its head,
// blinks and calls when a finger lands on it (the call at most once a second; a tap sooner
// still gets a blink), smiles with a nod at every squirt and calls now and then while milked.
// On the animal's body node, with its head, closed-eyes and open-mouth nodes below it.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class AnimalLife : public engine::Component, public engine::PointerDownHandler {
 public:
  engine::Ref<engine::Node> head;
  engine::Ref<engine::Node> blink;  ///< closed eyes over the head
  engine::Ref<engine::Node> mouth;  ///< the open mouth over the head
  /// The animal's call, an effect clip of the sound controller.
  std::string voice;
  float callCooldownSeconds = 1.0f;
  /// While milked: the chance of a call at a squirt, and the least time between such calls.
  float milkedCallChance = 0.3f;
  float milkedCallGapSeconds = 4.0f;
  float breathSeconds = 3.2f;
  float breathDepth = 0.012f;
  /// The breath goes from rest to full in this many even steps (a pixel or two each on a
  /// phone): between them the animal's pixels stay as they are, and a frame that changes no
  /// pixel costs nothing to draw. 0: smooth.
  int breathSteps = 6;
  /// The head turns in steps of this many degrees (its rim a few pixels each on a phone), so
  /// that the frames of a nod or a tilt that fall within one step leave it as it is. 0: smooth.
  float tiltStepDegrees = 1.0f;

  /// Seconds left of the current head tilt, and its size in degrees (tests read them).
  float tiltLeft() const { return tiltLeft_; }

  void Start() override;
  void Update() override;
  void OnPointerDown(engine::PointerEventData&) override;
  static void reflect(engine::TypeBuilder<AnimalLife>& t);

 private:
  void onSquirt();
  void call();
  void closeEyes(float seconds);
  void tilt(float degrees, float seconds, float waves);
  /// Shows the current pose: breath, tilt, eyes and mouth.
  void pose();

  engine::Vec3 restScale_{1, 1, 1};
  float clock_ = 0;
  float nextBlink_ = 2.5f;
  float eyesClosedLeft_ = 0;
  float mouthOpenLeft_ = 0;
  float tiltLeft_ = 0, tiltSeconds_ = 0, tiltDegrees_ = 0, tiltWaves_ = 1;
  float lastCall_ = -1e9f;
};
