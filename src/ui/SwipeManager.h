#pragma once
// Classifies each finished stroke of the first touch, or of the primary mouse button when no
// finger touches, as a swipe up, down, left or right, into fields shared by every
// SwipeManager. Positions are screen pixels, origin bottom-left, so Up is toward the top.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Reflect.h"

enum class Swipe : std::int32_t { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

class SwipeManager : public engine::Component {
 public:
  /// Shortest stroke, in pixels, that counts; a stroke of exactly this length counts.
  float minSwipeLength = 5.0f;
  engine::Vec2 firstPressPos;
  engine::Vec2 secondPressPos;
  engine::Vec2 firstClickPos;
  engine::Vec2 secondClickPos;
  /// Game time, seconds, at which the current stroke began.
  float startTime = 0;

  /// The last direction; with the mouse it holds for one frame, with a touch until the next
  /// frame without touches. None when the last stroke was too short.
  static inline Swipe swipeDirection = Swipe::None;
  /// Stroke length / screen height / stroke seconds * 5; infinite for a stroke of no time.
  static inline float swipeSpeed = 0;
  /// Pixels; only strokes long enough to count change it.
  static inline float swipeLength = 0;
  /// The last stroke, end minus start; its unit vector once the stroke counts.
  static inline engine::Vec2 currentSwipe;

  void Update() override { DetectSwipe(); }
  /// One frame of detection from the runtime's input.
  void DetectSwipe();

  static void reflect(engine::TypeBuilder<SwipeManager>& t);
};

template <>
struct engine::EnumNames<Swipe> {
  static constexpr const char* names[] = {"None", "Up", "Down", "Left", "Right"};
};
