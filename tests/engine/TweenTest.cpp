/*
 * A TweenService is stepped by hand through advance(), with no Runtime, so each expected value can
 * be worked out from the elapsed time and the ease curve. A tween is created against a target
 * object, writes through a setter on each advance, and fires its completion callback once it ends.
 * The tests cover timing, killing with and without completion, callbacks that change the service
 * while it is advancing, and targets that die early. The last ones apply the same mechanism to
 * image fill and node transforms.
 */
#include "engine/Tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"

namespace {

constexpr float kFrame = 1 / 60.f;

// Deriving from engine::Object lets the service find tweens by target and notice its death. The
// write counter reveals setter calls that leave the value unchanged.
struct Target : engine::Object {
  float value = 0;
  int writes = 0;
};

// A one-value tween on a plain object, written into target.value.
engine::TweenHandle tweenValue(engine::TweenService& tweens, Target& target, float from, float to, float seconds) {
  // The setter receives as many floats as the start and end lists hold, here one. It refers to the
  // target directly, so it must not be called once the target is gone.
  return tweens.to(target, {from}, {to}, seconds, [&target](const float* v) {
    target.value = v[0];
    ++target.writes;
  });
}

TEST(TweenTest, EasesArePureFunctionsOfNormalisedTime) {
  // OutQuad is 1 - (1 - t)^2, so 0.25 gives 1 - 0.5625 = 0.4375. OutBack goes past 1 on the way,
  // yet ends on 1. Times outside 0 to 1 are clamped, as the last two entries show.
  const struct {
    engine::Ease ease;
    float t, expected;
  } cases[] = {
      {engine::Ease::Linear, 0.3f, 0.3f},        {engine::Ease::OutQuad, 0.25f, 0.4375f},
      {engine::Ease::OutQuad, 0.5f, 0.75f},      {engine::Ease::InQuad, 0.5f, 0.25f},
      {engine::Ease::InOutQuad, 0.25f, 0.125f},  {engine::Ease::InOutQuad, 0.75f, 0.875f},
      {engine::Ease::OutCubic, 0.5f, 0.875f},    {engine::Ease::InCubic, 0.5f, 0.125f},
      {engine::Ease::OutBack, 0.5f, 1.0876975f}, {engine::Ease::OutBack, 1.0f, 1.0f},
      {engine::Ease::OutQuad, -1.0f, 0.0f},      {engine::Ease::OutQuad, 2.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(c.ease) << " at " << c.t);
    EXPECT_NEAR(engine::ease(c.ease, c.t), c.expected, 1e-6f);
  }
}

TEST(TweenTest, DefaultOutQuadTweenMovesFromTheNextAdvanceAndEndsExactlyOnItsEndValue) {
  engine::TweenService tweens;
  Target target;
  int completions = 0;
  tweenValue(tweens, target, 2, 6, 1.0f).onComplete([&] { ++completions; });
  EXPECT_EQ(target.writes, 0);  // nothing happens at creation

  // Quarter steps of the default ease from 2 to 6 give 3.75, 5 and 5.75.
  const float expected[] = {2 + 4 * 0.4375f, 2 + 4 * 0.75f, 2 + 4 * 0.9375f};
  for (const float e : expected) {
    tweens.advance(0.25f);
    EXPECT_NEAR(target.value, e, 1e-5f);
    EXPECT_EQ(completions, 0);
  }
  tweens.advance(0.25f);
  // Compared exactly: the last step must write the end value itself, not a rounded result of the
  // curve.
  EXPECT_EQ(target.value, 6.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweens.count(), 0);
  tweens.advance(0.25f);
  // Three writes in the loop and one on completion. The extra advance finds no tween left.
  EXPECT_EQ(target.writes, 4);
  EXPECT_EQ(completions, 1);
}

TEST(TweenTest, DurationsCountWholeFramesAtAFixedDelta) {
  // 0.2 s at 60 steps a second is 12 advances, and rounding in the summed steps must not add a
  // 13th. A zero duration still needs one advance to finish.
  for (const auto& [seconds, frames] : {std::pair{0.2f, 12}, {0.5f, 30}, {0.6f, 36}, {kFrame, 1}, {0.0f, 1}}) {
    SCOPED_TRACE(seconds);
    engine::TweenService tweens;
    Target target;
    bool done = false;
    tweenValue(tweens, target, 0, 1, seconds).onComplete([&] { done = true; });
    int n = 0;
    while (!done && n < 1000) {
      tweens.advance(kFrame);
      ++n;
    }
    EXPECT_EQ(n, frames);
    EXPECT_EQ(target.value, 1.0f);
  }
}

TEST(TweenTest, DelayHoldsTheStartValueUntilItHasPassed) {
  engine::TweenService tweens;
  Target target;
  // Lies outside the tween's range of 0 to 1, so a start value written during the delay would show
  // up.
  target.value = -1;
  tweenValue(tweens, target, 0, 1, 0.5f).setDelay(0.25f).setEase(engine::Ease::Linear);
  tweens.advance(0.2f);
  EXPECT_EQ(target.value, -1.0f);
  tweens.advance(0.3f);  // 0.25 s past the delay: half way
  EXPECT_NEAR(target.value, 0.5f, 1e-5f);
}

TEST(TweenTest, KillCompletingJumpsToEndValuesAndRunsCallbacks) {
  engine::TweenService tweens;
  Target a, b;
  std::vector<std::string> calls;
  tweenValue(tweens, a, 0, 10, 1).onComplete([&] { calls.push_back("a1"); });
  tweenValue(tweens, a, 0, 20, 1).onComplete([&] { calls.push_back("a2"); });
  const auto other = tweenValue(tweens, b, 0, 5, 1);
  tweens.advance(0.5f);

  EXPECT_EQ(tweens.kill(a, true), 2);
  // Both tweens write the same field, so 20 is left because the second one finished last.
  EXPECT_EQ(a.value, 20.0f);  // both jumped to their ends, in start order
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(tweens.countFor(a), 0);
  EXPECT_TRUE(other.isActive());
  // The first kill removed both tweens, so nothing is left to count or to complete again.
  EXPECT_EQ(tweens.kill(a, true), 0);
}

TEST(TweenTest, KillWithoutCompletingLeavesTheValueWhereItIsAndSkipsCallbacks) {
  engine::TweenService tweens;
  Target a;
  bool called = false;
  const auto h = tweenValue(tweens, a, 0, 10, 1).setEase(engine::Ease::Linear).onComplete([&] { called = true; });
  tweens.advance(0.5f);
  EXPECT_EQ(tweens.kill(a, false), 1);
  EXPECT_FALSE(h.isActive());
  // Long enough to have finished the tween, so the value staying at 5 shows that it is really
  // gone.
  tweens.advance(1);
  EXPECT_NEAR(a.value, 5.0f, 1e-5f);
  EXPECT_FALSE(called);
}

TEST(TweenTest, CallbacksMayStartAndKillTweens) {
  engine::TweenService tweens;
  Target a, b;
  // a's completion chains a second tween on a, and kills b's tween (completing it).
  tweenValue(tweens, a, 0, 1, kFrame).onComplete([&] {
    // Adds a tween while the service is still inside advance(), so its list of tweens changes
    // during the walk.
    tweenValue(tweens, a, 1, 3, 2 * kFrame).setEase(engine::Ease::Linear);
    // Completes the other tween from inside this callback, which runs that tween's own callback
    // nested in this one.
    tweens.kill(b, true);
  });
  int bDone = 0;
  tweenValue(tweens, b, 0, 9, 1).onComplete([&] { ++bDone; });

  tweens.advance(kFrame);
  EXPECT_EQ(a.value, 1.0f);  // the chained tween waits for the next advance
  EXPECT_EQ(b.value, 9.0f);
  // The same advance may still come to b's tween after a's callback has killed it, and it must not
  // complete a second time.
  EXPECT_EQ(bDone, 1);
  EXPECT_EQ(tweens.count(), 1);
  tweens.advance(kFrame);
  // Two frames lead from 1 to 3, so the first of them reaches 2.
  EXPECT_NEAR(a.value, 2.0f, 1e-5f);
  tweens.advance(kFrame);
  EXPECT_EQ(a.value, 3.0f);
  EXPECT_EQ(tweens.count(), 0);
}

TEST(TweenTest, TweensOfADeadTargetEndSilently) {
  engine::TweenService tweens;
  auto target = std::make_unique<Target>();
  bool called = false;
  const auto h = tweenValue(tweens, *target, 0, 1, 1).onComplete([&] { called = true; });
  tweens.advance(0.5f);
  target.reset();
  EXPECT_FALSE(h.isActive());
  // Holds before any further advance, so dead targets are left out of the count at once.
  EXPECT_EQ(tweens.count(), 0);
  tweens.advance(1);  // must not touch the dead target
  EXPECT_FALSE(called);
}

TEST(TweenTest, ThrowingCallbackIsLoggedAndTheServiceGoesOn) {
  engine::log::setStderrEnabled(false);
  std::vector<std::string> lines;
  const int sink = engine::log::attach([&](std::string_view l) { lines.emplace_back(l); });
  engine::TweenService tweens;
  Target a, b;
  // With zero duration both tweens end in the same advance, the throwing one first. The second
  // reaching 1 shows that the exception did not cut the pass short.
  tweenValue(tweens, a, 0, 1, 0).onComplete([] { throw std::runtime_error("boom"); });
  tweenValue(tweens, b, 0, 1, 0);
  tweens.advance(kFrame);
  engine::log::detach(sink);
  engine::log::setStderrEnabled(true);
  EXPECT_EQ(b.value, 1.0f);
  EXPECT_EQ(lines, (std::vector<std::string>{"Tween: tween completion callback failed [boom]"}));
}

// --- the property tweens on nodes and images -------------------------------------------

TEST(TweenTest, FillAmountTweenStartsFromTheImagesCurrentFill) {
  engine::TweenService tweens;
  engine::Node node("bucketFull");
  auto* image = node.addComponent<engine::Image>();
  image->setFillAmount(0.2f);
  // Only the end value and the duration are given, and the start is read from the image.
  tweens.fillAmount(*image, 0.22f, 0.2f);
  EXPECT_EQ(tweens.countFor(*image), 1);
  EXPECT_EQ(tweens.countFor(node), 0);   // keyed by the image, not its node
  EXPECT_EQ(image->fillAmount(), 0.2f);  // not moved before the next advance
  for (int i = 0; i < 6; ++i) tweens.advance(kFrame);
  // Six of twelve frames is half the time, which OutQuad turns into 0.75 of the way: 0.215.
  EXPECT_NEAR(image->fillAmount(), 0.2f + 0.02f * 0.75f, 1e-6f);
  EXPECT_EQ(tweens.kill(*image, true), 1);
  EXPECT_EQ(image->fillAmount(), 0.22f);
}

TEST(TweenTest, MoveScaleAndLocalMoveDriveTheNodesTransform) {
  engine::TweenService tweens;
  engine::Node root("root");
  root.layout().anchorMin = root.layout().anchorMax = {0, 0};
  root.setLocalPosition({100, 100, 0});
  auto* child = root.addChild(std::make_unique<engine::Node>("splash"));
  child->setLocalPosition({10, 50, 0});
  child->setLocalScale({1, 1, 1});

  // The target is a world height: the child starts at 100 + 50 = 150 and must reach 0, which is
  // -100 relative to its parent.
  tweens.moveY(*child, 0, 0.5f);
  tweens.scale(*child, {0.8f, 0.8f, 0.8f}, 0.5f);
  for (int i = 0; i < 15; ++i) tweens.advance(kFrame);
  EXPECT_NEAR(child->worldPosition().x, 110, 1e-3f);  // only y moves
  // Halfway in time is 0.75 of the distance, so y is 37.5 here.
  EXPECT_NEAR(child->worldPosition().y, 150 - 150 * 0.75f, 1e-3f);
  EXPECT_NEAR(child->localScale().x, 1 - 0.2f * 0.75f, 1e-5f);
  for (int i = 0; i < 15; ++i) tweens.advance(kFrame);
  EXPECT_NEAR(child->worldPosition().y, 0, 1e-3f);
  EXPECT_EQ(child->localScale(), (engine::Vec3{0.8f, 0.8f, 0.8f}));

  // This one works relative to the parent, so it is not disturbed by the root moving in the same
  // advance. With a local position of zero the child ends exactly where the root does.
  tweens.localMove(*child, {0, 0, 0}, 1);
  tweens.move(root, {200, 300, 0}, 1);
  tweens.advance(1);
  EXPECT_EQ(root.worldPosition(), (engine::Vec3{200, 300, 0}));
  EXPECT_NEAR(child->worldPosition().x, 200, 1e-3f);
  EXPECT_NEAR(child->worldPosition().y, 300, 1e-3f);
}

}  // namespace
