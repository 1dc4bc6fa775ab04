// The milking game loop: bucket levels and the full check, the clock, splashes, the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

const std::string kShare = "Canvas/gameMenu/share_";
const std::string kBucket = "Canvas/gameMenu/bucket_/bucketFull";
const std::string kIcon = "Canvas/gameMenu/upPanel_/icon";

// One animal with empty lists and no further entries: enough for squirts to score and make
// splashes, with nothing else taking part.
Json plainScene() { return gameScene(Json::array({animalEntry({}, {}, "")}), Json::array()); }

// Levels as seven significant digits, the way single-precision values are usually printed.
std::string sig7(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
  return text;
}

// Counts over the pool and not over milks, because milks can hold the same node more than once and
// would count it twice.
int shownSplashes(Manager& m) {
  int shown = 0;
  for (auto& n : m.splashStack->objects) shown += n->activeSelf() ? 1 : 0;
  return shown;
}

}  // namespace

TEST(ManagerTest, FortySixthSquirtOpensTheShareMenuInSinglePrecision) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  auto& tweens = w.runtime().tweens();
  for (int n = 1; n <= 44; ++n) m.AddScore({500, 1000, 0});
  // Passing true finishes the tween at its end value, so the level can be read without waiting for
  // the animation.
  tweens.kill(w.image(kBucket), true);
  EXPECT_EQ(sig7(w.image(kBucket).fillAmount()), "0.8799997");
  EXPECT_LT(w.image(kBucket).fillAmount(), 0.88f);
  EXPECT_FALSE(w.node(kShare).activeSelf());

  m.AddScore({500, 1000, 0});  // finds 0.8799997
  EXPECT_FALSE(w.node(kShare).activeSelf());
  EXPECT_FALSE(m.mainScreen);

  // Set by hand so the label's text is known; no frame runs before the squirt, so the clock cannot
  // replace it.
  m.time = "01:23";
  m.AddScore({500, 1000, 0});  // finds 0.8999997
  EXPECT_TRUE(w.node(kShare).activeSelf());
  EXPECT_TRUE(w.node("Canvas/gameMenu").activeSelf()) << "the share menu shows over the game screen";
  EXPECT_TRUE(m.mainScreen) << "the clock stops";
  EXPECT_EQ(w.node(kShare + "/bg_share/mytime").getComponent<engine::Text>()->text, "My time: 01:23");
  EXPECT_EQ(w.mainController().currentScreen, Enums::ScreenState::ShareMenu);

  tweens.kill(w.image(kBucket), true);
  tweens.kill(w.image(kIcon), true);
  EXPECT_EQ(sig7(w.image(kBucket).fillAmount()), "0.9199997");
  EXPECT_EQ(sig7(w.image(kIcon).fillAmount()), "0.552");
}

TEST(ManagerTest, SquirtsFasterThanTheTweenAddExactSteps) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  // The expected levels are built by repeated addition, as the game does it. A product such as 5 *
  // 0.02f may round differently, and the comparison below is exact.
  float expectedBucket = 0, expectedIcon = 0;
  // A new squirt arrives while the last tween is a quarter done. Its step has to start from the
  // level that tween was heading for; starting from the level shown at that moment would lose part
  // of each step.
  for (int n = 0; n < 5; ++n) {
    m.AddScore({500, 1000, 0});
    expectedBucket += 0.02f;
    expectedIcon += 0.012f;
    w.frame(0.05f);  // a quarter of the tween
  }
  w.runtime().tweens().kill(w.image(kBucket), true);
  w.runtime().tweens().kill(w.image(kIcon), true);
  EXPECT_EQ(w.image(kBucket).fillAmount(), expectedBucket);
  EXPECT_EQ(w.image(kIcon).fillAmount(), expectedIcon);
}

TEST(ManagerTest, ClockTextDropsHoursAndRoundsToMilliseconds) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "00:00"},    {59.4f, "00:59"},   {59.9996f, "01:00"}, {83.0f, "01:23"},
      {3599.0f, "59:59"}, {3600.0f, "00:00"}, {3725.4f, "02:05"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Manager::formatClock(seconds), text) << seconds;
}

// Five frames of 0.5 s make 2.5 s, shown as 00:02. The four frames on the share menu add nothing
// to the timer.
TEST(ManagerTest, ClockRunsOnTheGameScreenAndStopsOnTheShareMenu) {
  World w(plainScene());
  w.frames(5, 0.5f);
  Manager& m = w.manager();
  EXPECT_FLOAT_EQ(m.timer, 2.5f);
  EXPECT_EQ(m.time, "00:02");
  EXPECT_EQ(w.node("Canvas/gameMenu/upPanel_/time").getComponent<engine::Text>()->text, "00:02");

  w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
  w.frames(4, 0.5f);
  EXPECT_FLOAT_EQ(m.timer, 2.5f);
  EXPECT_EQ(m.time, "00:02");
}

TEST(ManagerTest, SplashIsSizedFromTheShorterAndLongerScreenSides) {
  struct Case {
    engine::Vec2 screen;
    engine::Vec2 size;
  };
  // The width is 0.083 of the shorter side and the height 0.078 of the longer: 1080 gives 89.64
  // and 1920 gives 149.76. Turning the screen therefore leaves the splash unchanged, and a square
  // one gives 83 x 78.
  const Case cases[] = {
      {{1080, 1920}, {89.64f, 149.76f}},
      {{1920, 1080}, {89.64f, 149.76f}},
      {{1000, 1000}, {83, 78}},
  };
  for (const auto& c : cases) {
    WorldOptions options;
    options.screen = c.screen;
    World w(plainScene(), options);
    w.frame();
    w.manager().AddScore({300, 900, 0});
    // Each squirt appends its splash to milks, so the last entry belongs to the squirt just made.
    engine::Node* splash = w.manager().milks.back().get();
    ASSERT_NE(splash, nullptr);
    EXPECT_FLOAT_EQ(splash->size().x, c.size.x) << c.screen.x << "x" << c.screen.y;
    EXPECT_FLOAT_EQ(splash->size().y, c.size.y) << c.screen.x << "x" << c.screen.y;
  }
}

// The fall takes 0.5 s and changes the height alone. The checks stand at 0.3 s, 0.48 s and 0.54 s:
// on the way, just before the end, and after it.
TEST(ManagerTest, SplashStartsAtTheSprayPointAndFallsToTheBottom) {
  World w(plainScene());
  w.frame();
  w.manager().AddScore({420, 1300, 0});
  engine::Node& splash = *w.manager().milks.back();
  EXPECT_TRUE(splash.activeSelf());
  EXPECT_FLOAT_EQ(splash.worldPosition().x, 420);
  EXPECT_FLOAT_EQ(splash.worldPosition().y, 1300);
  w.frames(15, 0.02f);  // 0.3 s: falling, eased
  const float midway = splash.worldPosition().y;
  EXPECT_LT(midway, 1300);
  EXPECT_GT(midway, 0);
  w.frames(9, 0.02f);  // 0.48 s
  EXPECT_TRUE(splash.activeSelf());
  w.frames(3, 0.02f);  // past 0.5 s: at the bottom and hidden
  EXPECT_NEAR(splash.worldPosition().y, 0, 3.0f);
  EXPECT_FLOAT_EQ(splash.worldPosition().x, 420);
  EXPECT_FALSE(splash.activeSelf());
}

TEST(ManagerTest, PoolGrowsPastTenAndEachHideTaskHidesOneSplash) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  ASSERT_TRUE(m.splashStack);
  EXPECT_EQ(m.splashStack->objects.size(), 10u);
  // Eleven squirts 0.04 s apart take 0.44 s, less than the 0.5 s a splash stays shown. No splash
  // is free when the eleventh is asked for, so the pool makes another node.
  for (int n = 0; n < 11; ++n) {
    m.AddScore({500, 1000, 0});
    w.frame(0.04f);
  }
  EXPECT_EQ(m.splashStack->objects.size(), 11u);
  EXPECT_EQ(shownSplashes(m), 11);
  EXPECT_EQ(m.milks.size(), 11u);
  // The first task ends 0.5 s after the first squirt; then one more per squirt.
  w.frames(2, 0.04f);
  EXPECT_LT(shownSplashes(m), 11);
  const int shown = shownSplashes(m);
  // The hide tasks are spaced like the squirts, 0.04 s apart, so one frame of that length ends
  // exactly one of them.
  w.frame(0.04f);
  EXPECT_EQ(shownSplashes(m), shown - 1);
  w.frames(20, 0.04f);
  EXPECT_EQ(shownSplashes(m), 0);
  // Hidden splashes stay in the pool for reuse; it does not shrink back to ten.
  EXPECT_EQ(m.splashStack->objects.size(), 11u);
}

// A hide task is not tied to the splash of its own squirt: it walks milks from the front and hides
// the first shown entry. Here milks ends up as splash 0, splash 1, splash 0. At 0.55 s the first
// task hides splash 0, although the third squirt had just brought it back.
TEST(ManagerTest, HideTaskHidesTheFirstShownEntryOfMilks) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  m.AddScore({500, 1000, 0});  // splash 0
  w.frame(0.3f);
  m.AddScore({500, 1000, 0});  // splash 1
  engine::Node* first = m.milks[0].get();
  engine::Node* second = m.milks[1].get();
  first->setActive(false);     // given back early: the pool hands it out again
  m.AddScore({500, 1000, 0});  // splash 0 again, appended as the third entry
  EXPECT_EQ(m.milks[2].get(), first);
  w.frame(0.25f);  // the first squirt's task ends: hides milks[0], which is shown again
  EXPECT_FALSE(first->activeSelf());
  EXPECT_TRUE(second->activeSelf());
}

TEST(ManagerTest, HideTaskWalksMilksItself) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  m.AddScore({500, 1000, 0});
  engine::Node* squirted = m.milks[0].get();
  // Any pool node that the squirt did not take would do; the tenth part of the pool in use is
  // splash 0.
  engine::Node* other = m.splashStack->objects[5].get();
  other->setActive(true);
  m.milks.insert(m.milks.begin(), other);  // whatever milks holds is what the task walks
  // One squirt was made, so one task runs and it hides one node. It meets the inserted node first,
  // which leaves the squirted splash shown.
  w.frames(2, 0.3f);
  EXPECT_FALSE(other->activeSelf());
  EXPECT_TRUE(squirted->activeSelf());
}

TEST(ManagerTest, GameScreenResetEmptiesTheBucketClockAndSplashes) {
  World w(plainScene());
  w.frames(3, 0.5f);
  Manager& m = w.manager();
  for (int n = 0; n < 3; ++n) m.AddScore({500, 1000, 0});
  // Long enough for the first three fill tweens to end at 0.06, but too short for any hide task to
  // finish. The fourth squirt then starts a tween from 0.06 to 0.08.
  w.frame(0.3f);
  m.AddScore({500, 1000, 0});  // its hide task is pending during the reset

  w.mainController().ShowScreen(Enums::ScreenState::GameScreen);
  EXPECT_FALSE(m.mainScreen);
  EXPECT_EQ(m.timer, 0);
  EXPECT_EQ(w.node("Canvas/gameMenu/upPanel_/time").getComponent<engine::Text>()->text, "00:00");
  EXPECT_EQ(w.image(kIcon).fillAmount(), 0);
  EXPECT_EQ(w.image(kBucket).fillAmount(), 0);
  EXPECT_EQ(shownSplashes(m), 0);
  // The reset hides the splashes itself and stops the pending hide tasks, so none of them can
  // later hide a splash of the new round.
  EXPECT_EQ(m.runningTaskCount(), 0);
  EXPECT_EQ(m.milks.size(), 4u) << "milks is never emptied";

  // The last fill tween was not stopped: it goes on between its own start and end levels.
  w.frame(0.05f);
  EXPECT_GT(w.image(kBucket).fillAmount(), 0.06f);
  EXPECT_LE(w.image(kBucket).fillAmount(), 0.08f);
}

TEST(ManagerTest, SquirtWhileTheShareMenuIsShownCapturesAgain) {
  World w(plainScene());
  w.frame();
  Manager& m = w.manager();
  // No frame runs between the squirts. The levels still add up, since each step builds on the
  // target of the previous one, and the 46th opens the share menu.
  for (int n = 0; n < 46; ++n) m.AddScore({500, 1000, 0});
  EXPECT_EQ(w.mainController().runningTaskCount(), 1);
  m.AddScore({500, 1000, 0});
  EXPECT_EQ(w.mainController().runningTaskCount(), 2) << "one capture per squirt that finds the bucket full";
  w.frame();
  EXPECT_EQ(w.mainController().runningTaskCount(), 0);
}

// Three squirts meet the same two faults, a field without a node and a clip without a channel, and
// each fault is logged once. The second run must log them again, so the memory of what was said
// belongs to the runtime and not to the process.
TEST(ManagerTest, EachSceneDataFaultIsSaidOncePerRun) {
  auto countLines = [](const testsupport::LogLines& log, const std::string& part) {
    return std::count_if(log.lines.begin(), log.lines.end(),
                         [&](const std::string& l) { return l.find(part) != l.npos; });
  };
  const Json scene = gameScene(Json::array({animalEntry({}, {"nope"}, "")}), Json::array());
  for (int run = 0; run < 2; ++run) {  // a new runtime says it again
    SCOPED_TRACE(run);
    testsupport::LogLines log;
    World w(scene);
    w.frame();
    // Emptying the field must not stop AddScore: it reports the fault and the remaining squirts
    // still run.
    w.manager().bucketFull = nullptr;
    for (int n = 0; n < 3; ++n) w.manager().AddScore({500, 1000, 0});
    EXPECT_EQ(countLines(log, "Manager: field 'bucketFull' holds no node with an image"), 1);
    EXPECT_EQ(countLines(log, "Sound: no channel plays a clip named 'nope'"), 1);
  }
}
