// The animated counter: its steps (truncated, with the division's rounding showing), restarts,
// hidden nodes and the number format.
#include "ui/SmoothCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Ui.h"

using namespace gametest;

namespace {

// A counter with a hidden label ahead of a shown one, so a search that ignored visibility would
// pick the wrong text. The references come after `world` because members are initialised in
// declaration order and these point into its nodes.
struct CounterWorld {
  World world{Json{{"nodes",
                    {{{"name", "Canvas"},
                      {"components", {{{"type", "Canvas"}, {"referenceResolution", {1080, 1920}}}}},
                      {"children",
                       {{{"name", "counter"},
                         {"components", {{{"type", "SmoothCounter"}}}},
                         {"children",
                          {{{"name", "hidden"}, {"active", false}, {"components", {{{"type", "Text"}, {"text", "x"}}}}},
                           {{"name", "label"}, {"components", {{{"type", "Text"}, {"text", "score"}}}}}}}}}}}}}}};
  SmoothCounter& counter = *world.node("Canvas/counter").getComponent<SmoothCounter>();
  engine::Text& label = *world.node("Canvas/counter/label").getComponent<engine::Text>();

  /// Sets `number` to `to` from a shown `from`; returns what the label shows at once and after
  /// each following frame, until the count has ended.
  std::vector<std::string> count(std::int64_t from, std::int64_t to) {
    // SetNumber shows the start value without counting, and number() takes the first step at once.
    // So shown[0] is step 1, and fifty steps need 49 frames.
    counter.SetNumber(from);
    counter.number(to);
    std::vector<std::string> shown{label.text};
    // The handle stays set after a count, so the loop asks whether the task still runs; the bound
    // of 60 stops a count that would never end.
    for (int frame = 0; frame < 60 && counter.isTaskRunning(counter.currentTask); ++frame) {
      world.frame();
      shown.push_back(label.text);
    }
    return shown;
  }
};

// Step n of 50 shows from + (to - from) * n / 50, truncated toward zero. Step 29 from 0 to 100
// would be exactly 58 but shows 57, because rounding leaves the value just below it; step 30 shows
// 60 again.
TEST(SmoothCounterTest, CountsOverFiftyStepsWithTheQuotientsRoundingShowing) {
  const struct {
    std::int64_t from, to;
    std::vector<std::pair<int, std::string>> steps;  // (step counted from 1, shown)
  } cases[] = {
      {0, 100, {{1, "2"}, {2, "4"}, {3, "6"}, {29, "57"}, {30, "60"}, {50, "100"}}},
      {100, 0, {{1, "98"}, {2, "96"}, {28, "43"}, {50, "0"}}},
      {0, -25, {{1, "0"}, {2, "-1"}, {50, "-25"}}},         // step 1 is -0.5, truncated toward zero
      {0, 10, {{1, "0"}, {4, "0"}, {5, "1"}, {50, "10"}}},  // a difference of exactly 10 counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    CounterWorld w;
    const std::vector<std::string> shown = w.count(c.from, c.to);
    ASSERT_EQ(shown.size(), 50u);
    for (const auto& [step, text] : c.steps) EXPECT_EQ(shown[step - 1], text) << "step " << step;
    EXPECT_EQ(w.counter.current, c.to);
    EXPECT_EQ(w.counter.last, c.from);
    EXPECT_EQ(w.counter.target, c.to);
    EXPECT_TRUE(w.counter.currentTask) << "the handle is kept after the count";
  }
}

// Below a difference of 10 the value is written directly: `last` takes it, while `target` keeps
// its old 0. From 5 to -4 the difference is 9, so that shows at once too.
TEST(SmoothCounterTest, ChangesUnderTenShowAtOnceWithoutACount) {
  CounterWorld w;
  EXPECT_EQ(&*w.counter.text, &w.label) << "the first label among the shown descendants";
  w.world.frame();
  EXPECT_EQ(w.label.text, "score") << "the scene's text stays until a number is set";
  w.counter.number(5);
  EXPECT_EQ(w.label.text, "5");
  EXPECT_EQ(w.counter.runningTaskCount(), 0);
  EXPECT_EQ(w.counter.last, 5);
  EXPECT_EQ(w.counter.target, 0);
  w.counter.number(-4);
  EXPECT_EQ(w.label.text, "-4");
}

TEST(SmoothCounterTest, ANewNumberStopsTheCountAndStartsFromWhatIsShown) {
  CounterWorld w;
  w.counter.number(1000);
  w.world.frames(4);
  ASSERT_EQ(w.label.text, "100");  // 20 a step
  // The new count starts at the shown 100, not at the old target: (2000 - 100) / 50 = 38 a step,
  // hence 138 at once and 176 a frame later.
  w.counter.number(2000);
  EXPECT_EQ(w.label.text, "138");
  EXPECT_EQ(w.counter.runningTaskCount(), 1);
  w.world.frame();
  EXPECT_EQ(w.label.text, "176");
  w.world.frames(48);
  EXPECT_EQ(w.label.text, "2000");
  EXPECT_EQ(w.counter.runningTaskCount(), 0);

  // A value within 10 of the shown one ends the count where it is.
  w.counter.number(0);
  // From 2000 down to 0 is 40 a step; one step at once and two frames give 2000 - 3 * 40 = 1880.
  // The running count must then stop at 1885, or the next frames would overwrite it.
  w.world.frames(2);
  ASSERT_EQ(w.label.text, "1880");
  w.counter.number(1885);
  EXPECT_EQ(w.label.text, "1885");
  EXPECT_EQ(w.counter.runningTaskCount(), 0);
  w.world.frames(3);
  EXPECT_EQ(w.label.text, "1885");
}

// SetNumber leaves the running count alone. Steps are computed from the count's own start and not
// from the shown value, so step 2 gives 4 rather than something near 42.
TEST(SmoothCounterTest, SetNumberShowsForOneFrameUntilTheNextStep) {
  CounterWorld w;
  w.counter.number(100);
  w.counter.SetNumber(42);
  EXPECT_EQ(w.label.text, "42");
  EXPECT_EQ(w.counter.target, 100);
  w.world.frame();
  EXPECT_EQ(w.label.text, "4");
}

TEST(SmoothCounterTest, AHiddenCounterIgnoresLargeChangesAndHidingStopsACount) {
  CounterWorld w;
  engine::Node& node = w.world.node("Canvas/counter");
  w.counter.SetNumber(7);
  node.setActive(false);
  w.counter.number(500);
  EXPECT_EQ(w.label.text, "7");
  EXPECT_EQ(w.counter.current, 7);
  EXPECT_EQ(w.counter.target, 500);
  node.setActive(true);
  w.world.frames(60);
  EXPECT_EQ(w.label.text, "7") << "the new value is not applied later";

  // Shows 9 at once, then 11 and 13 after two frames. Hiding ends the count for good, so showing
  // the node again does not resume it.
  w.counter.number(107);  // 2 a step
  w.world.frames(2);
  node.setActive(false);
  w.world.frames(5);
  node.setActive(true);
  w.world.frames(5);
  EXPECT_EQ(w.label.text, "13");
  EXPECT_EQ(w.counter.current, 13);
}

// Seven digits are the limit of the plain form: 9999999 is written out, 10000000 is not. 12345678
// has eight and is rounded to 1.234568E+07.
TEST(SmoothCounterTest, LargeMagnitudesShowInExponentFormWithSevenDigits) {
  CounterWorld w;
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {-25, "-25"},
      {9999999, "9999999"},
      {-9999999, "-9999999"},
      {10000000, "1E+07"},
      {12345678, "1.234568E+07"},
      {-12345678, "-1.234568E+07"},
      {16777217, "1.677722E+07"},  // through single precision first
      {INT64_MAX, "9.223372E+18"},
  };
  for (const auto& [n, text] : cases) {
    w.counter.SetNumber(n);
    EXPECT_EQ(w.label.text, text) << n;
  }
}

}  // namespace
