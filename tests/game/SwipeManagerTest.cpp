// Swipe detection from polled touches and the mouse: the direction sectors, the minimum
// length, the speed figure and how long a direction holds.
#include "ui/SwipeManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GameWorld.h"
#include "engine/Input.h"

using namespace gametest;
using engine::PointerInput;
using engine::Vec2;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct SwipeWorld {
  World world{Json{{"nodes", {{{"name", "Swipes"}, {"components", {{{"type", "SwipeManager"}}}}}}}}};

  SwipeWorld() {
    // The results are static members and outlive a world, so they are cleared here to keep one
    // test's swipe out of the next.
    SwipeManager::swipeDirection = Swipe::None;
    SwipeManager::swipeSpeed = SwipeManager::swipeLength = 0;
    SwipeManager::currentSwipe = {};
    world.frame(kFrame);
  }
  // Hands the event to the input; the tests run a frame after each one so that the manager polls
  // it.
  void feed(PointerInput::Type type, int id, Vec2 at) { world.runtime().input().pointer({type, id, at}); }
  /// A finger down in one frame and up `frames` frames later.
  void touch(Vec2 from, Vec2 to, int frames = 1, int id = 0) {
    feed(PointerInput::Type::Down, id, from);
    world.frame(kFrame);
    // The frame of the press counts as the first, so frames - 1 more put the release exactly
    // `frames` frame times after it: with 10, one press frame, nine more, then the release.
    if (frames > 1) world.frames(frames - 1, kFrame);
    feed(PointerInput::Type::Up, id, to);
    world.frame(kFrame);
  }
  // Same stroke under the mouse's pointer id. The manager treats it differently: a mouse stroke
  // outside the sectors ends as None, while a finger's leaves the previous direction standing.
  void mouse(Vec2 from, Vec2 to) { touch(from, to, 1, engine::kMousePointer); }
};

// The point `length` pixels away, with angles counter-clockwise from the right and y growing
// upwards, so 90 degrees is up.
Vec2 toward(Vec2 from, float degrees, float length) {
  const float r = degrees * 3.14159265f / 180.0f;
  return {from.x + length * std::cos(r), from.y + length * std::sin(r)};
}

TEST(SwipeManagerTest, DirectionsFollowTheSectorsUpWideTheOthersThirtyDegrees) {
  // The angles sit close on both sides of each border. Up runs from about 37 to 143 degrees, while
  // the others reach 30 degrees either side of their axis; the gaps between sectors give None.
  const std::pair<float, Swipe> cases[] = {
      {90, Swipe::Up},       {45, Swipe::Up},        {135, Swipe::Up},       {37, Swipe::Up},
      {143, Swipe::Up},      {36.5f, Swipe::None},   {143.5f, Swipe::None},  {33, Swipe::None},
      {30.5f, Swipe::None},  {29.5f, Swipe::Right},  {0, Swipe::Right},      {-29.5f, Swipe::Right},
      {-30.5f, Swipe::None}, {-45, Swipe::None},     {-59.5f, Swipe::None},  {-60.5f, Swipe::Down},
      {-90, Swipe::Down},    {-119.5f, Swipe::Down}, {-120.5f, Swipe::None}, {-150.5f, Swipe::Left},
      {180, Swipe::Left},    {150.5f, Swipe::Left},  {149.5f, Swipe::None},
  };
  SwipeWorld w;
  for (const auto& [degrees, direction] : cases) {
    const Vec2 from{540, 960};
    // Strokes follow one another in the same world, so a None case also shows that the direction
    // before it was cleared.
    w.mouse(from, toward(from, degrees, 200));
    EXPECT_EQ(SwipeManager::swipeDirection, direction) << degrees << " degrees";
  }
}

// Strokes whose unit vector lands exactly on a bound, which is strict: (-568, 426) is 710 long,
// so x is -0.8; (41, -71.0140839) and (71.0140839, 41) are 82 long in single precision, so one
// component is 0.5. None matches a sector (times 1/length instead, each fell just inside one).
TEST(SwipeManagerTest, AStrokeExactlyOnASectorsBoundMatchesNoSector) {
  const std::pair<Vec2, Vec2> strokes[] = {
      {{600, 100}, {32, 526}},      // Up's bound, x = -0.8
      {{0, 71.0140839f}, {41, 0}},  // Down's bound, x = 0.5
      {{0, 0}, {71.0140839f, 41}},  // Right's bound, y = 0.5
      {{71.0140839f, 0}, {0, 41}},  // Left's bound, y = 0.5
  };
  SwipeWorld w;
  for (const auto& [from, to] : strokes) {
    w.mouse(from, to);
    EXPECT_EQ(SwipeManager::swipeDirection, Swipe::None) << to.x - from.x << ", " << to.y - from.y;
    const Vec2 unit = SwipeManager::currentSwipe;
    EXPECT_TRUE(unit.x == -0.8f || unit.x == 0.5f || unit.y == 0.5f) << unit.x << ", " << unit.y;
    w.touch({100, 100}, {100, 300});
    ASSERT_EQ(SwipeManager::swipeDirection, Swipe::Up);
    w.touch(from, to);
    EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Up) << "with a touch, the direction before stays";
  }
}

TEST(SwipeManagerTest, FinishedTouchGivesDirectionLengthAndUnitVector) {
  SwipeWorld w;
  w.touch({100, 100}, {100, 300});
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Up);
  EXPECT_FLOAT_EQ(SwipeManager::swipeLength, 200);
  EXPECT_EQ(SwipeManager::currentSwipe, (Vec2{0, 1}));
  w.world.frame(kFrame);
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::None) << "a frame without touches clears it";

  w.touch({300, 100}, {100, 100}, 10);
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Left);
  // 200 px of a 1920 px screen in 10 frames of 1/60 s, times 5.
  EXPECT_NEAR(SwipeManager::swipeSpeed, 200.0f / 1920 / (10 * kFrame) * 5, 1e-3f);

  // Straight on with a stroke that matches no sector: the touch path leaves the direction.
  w.touch({500, 500}, toward({500, 500}, -45, 200));
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Left);
}

TEST(SwipeManagerTest, StrokesShorterThanTheMinimumCountForNothingButTheirSpeed) {
  SwipeWorld w;
  w.touch({100, 100}, {300, 100});
  ASSERT_EQ(SwipeManager::swipeDirection, Swipe::Right);
  // At 4 px this is below the minimum of 5: the direction is cleared and the raw stroke stored,
  // but the old length stays.
  w.touch({100, 100}, {100, 104});
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::None);
  EXPECT_FLOAT_EQ(SwipeManager::swipeLength, 200) << "kept from the last stroke that counted";
  EXPECT_EQ(SwipeManager::currentSwipe, (Vec2{0, 4})) << "the raw stroke";
  EXPECT_NEAR(SwipeManager::swipeSpeed, 4.0f / 1920 / kFrame * 5, 1e-4f);

  // Sides of 3 and 4 give a length of 5 and the unit vector (0.6, 0.8), about 53 degrees and so
  // inside the Up sector.
  w.touch({100, 100}, {103, 104});  // exactly 5 px counts
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Up);
  EXPECT_FLOAT_EQ(SwipeManager::swipeLength, 5);
  EXPECT_EQ(SwipeManager::currentSwipe, (Vec2{0.6f, 0.8f}));
}

TEST(SwipeManagerTest, MouseDirectionHoldsForOneFrameAndACancelledTouchFinishesNothing) {
  SwipeWorld w;
  w.mouse({100, 100}, {100, 300});
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Up);
  EXPECT_FLOAT_EQ(SwipeManager::swipeLength, 200);
  w.world.frame(kFrame);
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::None);

  // Leaves a known direction and speed for the cancelled touch to preserve.
  w.touch({100, 100}, {300, 100});
  const float speed = SwipeManager::swipeSpeed;
  w.feed(PointerInput::Type::Down, 0, {100, 100});
  w.world.frame(kFrame);
  // The position is 300 px above the press and would read as Up if a cancel finished the stroke.
  w.feed(PointerInput::Type::Cancel, 0, {100, 400});
  w.world.frame(kFrame);
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Right);
  EXPECT_EQ(SwipeManager::swipeSpeed, speed);
}

TEST(SwipeManagerTest, StrokeOfNoTimeHasInfiniteSpeedAndIsStillClassified) {
  SwipeWorld w;
  w.world.runtime().timeScale = 0;  // the game clock stands still between press and release
  // 200 px over an elapsed time of 0 divides to infinity, but the direction depends on the stroke
  // alone.
  w.touch({100, 100}, {100, 300});
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::Up);
  EXPECT_TRUE(std::isinf(SwipeManager::swipeSpeed));
  // Zero length over zero time is 0 / 0, hence NaN, and a stroke this short has no direction.
  w.mouse({100, 100}, {100, 100});
  EXPECT_TRUE(std::isnan(SwipeManager::swipeSpeed)) << "no length in no time";
  EXPECT_EQ(SwipeManager::swipeDirection, Swipe::None);
}

}  // namespace
