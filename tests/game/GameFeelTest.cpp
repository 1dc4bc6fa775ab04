// How the shipped game scene answers a small child: a press on a teat, a tap on the animal, the
// hand that shows how to pull, and the reward at the full bucket. Touches go through the real
// event system; the reward is heard on the real mixer's loopback and seen on the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/AnimalLife.h"
#include "game/DugController.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "game/PullHint.h"
#include "game/ShareReward.h"
#include "platform/sdl/SdlPlatform.h"
#include "support/TestSupport.h"

using namespace gametest;
using T = engine::PointerInput::Type;

namespace {

const std::string kTeat = "Canvas/gameMenu/cow_teat1";
const std::string kBody = "Canvas/gameMenu/cow_body";

/// The shipped game scene, with the cow chosen as the choose scene would.
Json shippedScene() {
  GlobalStats::GlobalObserver::numeric_value = 1;
  return shippedGameScene();
}

engine::Vec2 centreOf(engine::Node& node) {
  const engine::Rect r = node.worldRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

/// A finger pulls the teat's touch area down by 6% of the screen height, a frame per step.
void pull(World& w, const std::string& teat) {
  const engine::Vec2 at = centreOf(w.node(teat + "/touch"));
  const float h = w.runtime().screenSize().y;
  w.runtime().input().pointer({T::Down, 0, at});
  w.frame();
  for (const float f : {0.02f, 0.04f, 0.06f}) {
    w.runtime().input().pointer({T::Move, 0, {at.x, at.y - f * h}});
    w.frame();
  }
  w.runtime().input().pointer({T::Up, 0, {at.x, at.y - 0.06f * h}});
  w.frame();
}

float bucketLevel(World& w) { return w.image("Canvas/gameMenu/bucket_/bucketFull").fillAmount(); }

}  // namespace

TEST(GameFeelTest, PressOnATeatSquashesItInThatFrameWithoutASquirt) {
  World w(shippedScene());
  w.frame();
  engine::Node& teat = w.node(kTeat);
  const engine::Vec3 rest = teat.localScale();
  const engine::Vec2 at = centreOf(w.node(kTeat + "/touch"));
  w.runtime().input().pointer({T::Down, 0, at});
  w.frame();
  EXPECT_LT(teat.localScale().y, rest.y) << "squashed in the frame of the press";
  EXPECT_GT(teat.localScale().x, rest.x);
  w.frames(20);  // held still: still squashed, and no pull
  EXPECT_LT(teat.localScale().y, rest.y);
  w.runtime().input().pointer({T::Up, 0, at});
  w.frame();
  EXPECT_EQ(teat.localScale().y, rest.y);
  EXPECT_EQ(teat.localScale().x, rest.x);
  w.frames(20);
  EXPECT_EQ(bucketLevel(w), 0) << "a press is not a squirt";
  EXPECT_TRUE(w.manager().milks.empty());
}

TEST(GameFeelTest, HintAppearsAfterThreeIdleSecondsAndHidesOnTheFirstSquirt) {
  World w(shippedScene());
  const PullHint& hint = *w.node("Canvas/gameMenu/upPanel_/hint").getComponent<PullHint>();
  w.frames(170);  // 2.83 s
  EXPECT_FALSE(hint.isShowing());
  w.frames(20);  // 3.17 s
  EXPECT_TRUE(hint.isShowing());
  // The hand is at a teat, not somewhere on its own.
  const engine::Vec3 hand = w.node("Canvas/gameMenu/upPanel_/hint/hand").worldPosition();
  bool atATeat = false;
  for (const auto& child : w.node("Canvas/gameMenu").children()) {
    if (!child->getComponent<DugController>()) continue;
    const engine::Rect r = child->worldRect();
    atATeat = atATeat || (hand.x >= r.x && hand.x <= r.x + r.w);
  }
  EXPECT_TRUE(atATeat);

  pull(w, kTeat);
  EXPECT_GT(bucketLevel(w), 0) << "the pull squirted";
  EXPECT_FALSE(hint.isShowing());
  w.frames(150);  // 2.5 s of the next idle spell
  EXPECT_FALSE(hint.isShowing());
  w.frames(40);
  EXPECT_TRUE(hint.isShowing());
}

TEST(GameFeelTest, TapOnTheAnimalAnswersAtOnceAndCallsAtMostOnceASecond) {
  World w(shippedScene());
  w.frame();
  AnimalLife& life = *w.node(kBody).getComponent<AnimalLife>();
  engine::Node& head = w.node(kBody + "/head");
  engine::Node& mouth = w.node(kBody + "/head/mouth");
  engine::Node& eyes = w.node(kBody + "/head/blink");
  // A point on the barrel, clear of the teats and the head.
  const engine::Rect body = w.node(kBody).worldRect();
  const engine::Vec2 at{body.x + body.w * 0.25f, body.y + body.h * 0.8f};
  auto tapAt = [&] {
    w.runtime().input().pointer({T::Down, 0, at});
    w.frame();
  };
  auto lift = [&] {
    w.runtime().input().pointer({T::Up, 0, at});
    w.frame();
  };
  w.frames(5);
  tapAt();
  EXPECT_TRUE(eyes.activeSelf()) << "a blink in the frame of the touch";
  EXPECT_TRUE(mouth.activeSelf()) << "its call";
  EXPECT_NE(head.layout().rotation, 0) << "a head tilt";
  lift();
  w.frames(50);  // 0.85 s after the first tap
  EXPECT_FALSE(mouth.activeSelf());
  tapAt();
  EXPECT_TRUE(eyes.activeSelf()) << "too soon for a call, but a blink still answers";
  EXPECT_FALSE(mouth.activeSelf());
  EXPECT_EQ(life.tiltLeft(), 0);
  lift();
  w.frames(15);  // past a second since the call
  tapAt();
  EXPECT_TRUE(mouth.activeSelf());
  EXPECT_GT(life.tiltLeft(), 0);
}

TEST(GameFeelTest, TheHeadTurnsInWholeStepsSoThatNotEveryFrameOfATiltMovesIt) {
  World w(shippedScene());
  w.frame();
  const AnimalLife& life = *w.node(kBody).getComponent<AnimalLife>();
  engine::Node& head = w.node(kBody + "/head");
  const engine::Rect body = w.node(kBody).worldRect();
  w.runtime().input().pointer({T::Down, 0, {body.x + body.w * 0.25f, body.y + body.h * 0.8f}});
  std::set<float> angles;
  int moves = 0, frames = 0;
  for (float last = 0; frames == 0 || life.tiltLeft() > 0; ++frames) {
    w.frame();
    const float angle = head.layout().rotation;
    EXPECT_FLOAT_EQ(angle, std::round(angle / life.tiltStepDegrees) * life.tiltStepDegrees) << "frame " << frames;
    angles.insert(angle);
    moves += angle != last;
    last = angle;
  }
  EXPECT_GE(angles.size(), 6u) << "out and back through its steps";
  EXPECT_LT(moves * 3, frames * 2) << moves << " of " << frames << " frames moved it";
  EXPECT_EQ(head.layout().rotation, 0) << "back at rest";
}

TEST(GameFeelTest, TheRewardsRaysTurnInWholeStepsSoThatMostFramesLeaveThemAsTheyAre) {
  World w(shippedScene());
  w.frame();
  for (int i = 0; i < 46; ++i) w.manager().AddScore({270, 400, 0});  // the last finds the bucket full
  w.frames(40);                                                      // the card has come in and the rays have grown
  const ShareReward& reward = *w.node("Canvas/gameMenu/share_").getComponent<ShareReward>();
  ASSERT_GT(reward.showTime(), 0.5f);
  const engine::Node& rays = w.node("Canvas/gameMenu/share_/rays");
  std::set<float> angles;
  int moves = 0;
  constexpr int kFrames = 120;
  for (float last = rays.layout().rotation, i = 0; i < kFrames; ++i) {
    w.frame();
    const float angle = rays.layout().rotation;
    EXPECT_FLOAT_EQ(angle, std::round(angle / reward.raysStepDegrees) * reward.raysStepDegrees) << "frame " << i;
    angles.insert(angle);
    moves += angle != last;
    last = angle;
  }
  EXPECT_GE(angles.size(), 20u) << "they keep turning";
  EXPECT_LT(moves * 3, kFrames) << moves << " of " << kFrames << " frames moved them";
}

TEST(GameFeelTest, TheAnimalBreathesInAFewEvenStepsToFullDepthBothWays) {
  World w(shippedScene());
  w.frame();
  const AnimalLife& life = *w.node(kBody).getComponent<AnimalLife>();
  engine::Node& body = w.node(kBody);
  const float rest = body.localScale().y;  // a frame in, the breath is still at rest
  std::set<float> heights;
  for (int frame = 0; frame < static_cast<int>(life.breathSeconds * 60) + 2; ++frame) {
    heights.insert(std::round((body.localScale().y / rest - 1) / life.breathDepth * life.breathSteps * 1000) / 1000);
    w.frame();
  }
  // Every step from full out to full in, and nothing between them.
  std::set<float> steps;
  for (int k = -life.breathSteps; k <= life.breathSteps; ++k) steps.insert(static_cast<float>(k));
  EXPECT_EQ(heights, steps);
}

TEST(GameFeelTest, PokesAtThePailAndTheSunWobbleInThatFrameAndSettle) {
  World w(shippedScene());
  w.frame();
  for (const std::string path : {"Canvas/gameMenu/bucket_", "Canvas/sky/sun"}) {
    engine::Node& thing = w.node(path);
    const engine::Vec3 rest = thing.localScale();
    // The pail's lower half: clear of the teats' touch areas, which are drawn over its top.
    const engine::Rect r = thing.worldRect();
    const engine::Vec2 at{r.x + r.w / 2, r.y + r.h * 0.25f};
    w.runtime().input().pointer({T::Down, 0, at});
    w.frame();
    EXPECT_NE(thing.localScale().y, rest.y) << path;
    w.runtime().input().pointer({T::Up, 0, at});
    w.frames(40);
    EXPECT_EQ(thing.localScale().y, rest.y) << path;
    EXPECT_EQ(thing.localScale().x, rest.x) << path;
  }
  EXPECT_EQ(bucketLevel(w), 0);
}

TEST(GameFeelTest, FullBucketPlaysTheJingleAndTheSharePictureIsTheFinishedCard) {
  SoundFixture sound;
  ASSERT_NE(sound.mixer(), nullptr) << "no OpenAL loopback device";
  platform::SdlPlatform sdl;
  const testsupport::TempDir data("reward");
  ASSERT_EQ(openHeadless(sdl, data.path.string()), "");
  {
    WorldOptions world;
    world.screen = {540, 960};
    world.services = sdl.services();
    world.services.mixer = sound.mixer();
    World w(shippedScene(), world);
    sdl.attach(w.runtime());
    w.frames(90);  // past the start call: the music alone
    sound.takeRms();
    w.frames(60);
    const float music = sound.takeRms();
    ASSERT_GT(music, 0.001f) << "the music plays";

    for (int i = 0; i < 45; ++i) w.manager().AddScore({270, 400, 0});
    w.frames(30);  // the squirts' sounds die away
    MainController& c = w.mainController();
    ASSERT_EQ(c.tex, nullptr);
    w.manager().AddScore({270, 400, 0});  // finds the bucket at 0.9: the share menu
    w.frame();
    ASSERT_NE(c.tex, nullptr);
    const auto picture = c.tex->pixels();
    w.frames(26);  // the squirt's own sound is over
    sound.takeRms();
    w.frames(45);
    const float jingle = sound.takeRms();
    EXPECT_GT(jingle, 1.5f * music) << "the jingle over the music";

    // The show played (the rays have grown) and ended; the card on screen is the picture.
    EXPECT_GT(w.node("Canvas/gameMenu/share_").getComponent<ShareReward>()->showTime(), 1.0f);
    EXPECT_GT(w.node("Canvas/gameMenu/share_/rays").localScale().x, 0.9f);
    EXPECT_EQ(w.node("Canvas/gameMenu/share_/card").localScale().x, 1) << "the bounce is over";
    std::vector<std::uint8_t> screen;
    ASSERT_TRUE(w.runtime().readScreenPixels(w.node("Canvas/gameMenu/share_/card/bg_share").worldRect(), screen));
    ASSERT_EQ(picture.size(), screen.size());
    int differ = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    const int width = c.tex->width(), height = c.tex->height();
    // Outside the card's rounded corners (radius 52 of its 860) the rays turn behind it.
    const float r = 52.0f / 860.0f * static_cast<float>(width) + 1;
    auto inCorner = [&](int x, int y) {
      const float dx = std::max({r - x, x - (width - 1 - r), 0.0f}), dy = std::max({r - y, y - (height - 1 - r), 0.0f});
      return dx > 0 && dy > 0 && dx * dx + dy * dy > (r - 2) * (r - 2);
    };
    for (std::size_t i = 0; i < picture.size(); i += 4) {
      const int x = static_cast<int>(i / 4) % width, y = static_cast<int>(i / 4) / width;
      if (std::memcmp(&picture[i], &screen[i], 4) != 0 && !inCorner(x, y)) {
        ++differ;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    }
    EXPECT_EQ(differ, 0) << "pixels of the picture that differ from the card on screen, in x " << minX << ".." << maxX
                         << " y " << minY << ".." << maxY;
  }
}
