#pragma once
// Shows a whole number in a text label. A change of 10 or more counts from the old value to
// the new one over 50 frames; a smaller one shows at once. Driven through `number` by scene
// data; nothing in the game sets it.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Task.h"
#include "engine/Ui.h"

class SmoothCounter : public engine::Component {
 public:
  engine::Ref<engine::Text> text;
  /// The count started last; kept (not cleared) after it ends, so a new number stops it.
  engine::TaskHandle currentTask;
  std::int64_t last = 0;
  std::int64_t target = 0;
  std::int64_t current = 0;
  /// Kept for scene data; the display does not use them.
  int maxTotat = 6;
  int maxDec = 3;

  void Awake() override;

  /// The write-only `number` property: stops a running count, then shows a value within 10
  /// of the shown one at once, or counts to it, but only while the node is shown (a hidden
  /// counter keeps its old value, and the new one is not applied later).
  void number(std::int64_t value);
  /// Shows `n` at once; leaves `last`, `target` and a running count alone, so the count's
  /// next step overwrites it.
  void SetNumber(std::int64_t n);
  /// The count: step k of 50 shows last + k / 50 * (target - last), truncated toward zero.
  engine::Task MoveNumbers();

  static void reflect(engine::TypeBuilder<SmoothCounter>& t);

 private:
  // Scene-data bindings take 32-bit integers.
  void numberBinding(int value) { number(value); }
};
