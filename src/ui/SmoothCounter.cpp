/*
 * Moves a shown integer to a new value over at most fifty steps, one a frame. number() either
 * jumps or starts MoveNumbers, which computes every step from the fixed pair `last` and `target`.
 * Both write through SetNumber, which keeps `current` and the text in step.
 */
#include "ui/SmoothCounter.h"

#include <cmath>
#include <limits>

#include "engine/Format.h"
#include "engine/Node.h"

namespace {

// a - b with two's-complement wrap-around, so no difference of extreme values is undefined.
std::int64_t wrappingDifference(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Truncation toward zero, saturating where the value leaves the 64-bit range.
std::int64_t truncateToInt64(double value) {
  // 2^63 itself does not fit the signed type, hence >= above, while -2^63 does fit, hence < below.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

void SmoothCounter::Awake() {
  text = node().getComponentInChildren<engine::Text>(/*includeHidden=*/false);
  // Zero counts as unset, and then maxDec is replaced as well, whatever it held.
  if (maxTotat == 0) {
    maxTotat = 6;
    maxDec = 3;
  }
}

void SmoothCounter::number(std::int64_t value) {
  // A running count is stopped first, or two tasks would both write `current`.
  if (currentTask) stopTask(currentTask);
  const float difference = static_cast<float>(wrappingDifference(current, value));
  if (std::fabs(difference) < 10.0f) {
    SetNumber(value);
    last = value;
    return;
  }
  // Starts from the number on show: a count to 100 interrupted at 40 goes on from 40.
  last = current;
  target = value;
  if (node().activeInHierarchy()) currentTask = startTask(MoveNumbers());
}

void SmoothCounter::SetNumber(std::int64_t n) {
  current = n;
  if (text) text->text = engine::formatGeneral(static_cast<float>(n), 7);
}

engine::Task SmoothCounter::MoveNumbers() {
  const int framesToChangeCounter = 50;
  int step = 1;
  for (;;) {
    // The division first: its rounding shows (step 29 of 0 to 100 is just under 58).
    const double quotient = static_cast<double>(step) / framesToChangeCounter;
    SetNumber(
        truncateToInt64(quotient * static_cast<double>(wrappingDifference(target, last)) + static_cast<double>(last)));
    // From 0 to 100 the first step gives 2 and step 50 gives 100. For huge values the double
    // arithmetic can miss the target, so the step limit below ends the task too.
    if (current == target) co_return;
    co_await engine::nextFrame();
    if (++step > framesToChangeCounter) co_return;
  }
}

void SmoothCounter::reflect(engine::TypeBuilder<SmoothCounter>& t) {
  t.field("text", &SmoothCounter::text)
      .field("last", &SmoothCounter::last)
      .field("target", &SmoothCounter::target)
      .field("current", &SmoothCounter::current)
      .field("maxTotat", &SmoothCounter::maxTotat)
      .field("maxDec", &SmoothCounter::maxDec)
      .op("number", &SmoothCounter::numberBinding);
}
