// Teat dragging: stretch, one squirt per pull, the relay and real pointer input.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "game/DugController.h"
#include "game/Manager.h"
#include "game/dugMoverHandler.h"

using namespace gametest;

namespace {

// Two teats: at x 400 and 700, their tops at y 1200 (anchored to the bottom-left of gameMenu).
Json teatScene(int debuf = 5) {
  // `debuf` is the stretch factor: the scale is 1 plus the pulled share of the screen height times
  // this value. With 5, a pull of 5% gives 1 + 0.05 * 5 = 1.25.
  return gameScene(Json::array({animalEntry({{"teatA", true}, {"teatB", true}}, {}, "")}),
                   Json::array({teatTemplate("teatA", 400, 1200, debuf), teatTemplate("teatB", 700, 1200, debuf)}));
}

// Calls the relay's drag handlers directly, without pointer input or hit testing. It holds
// references into the world, so the World and the teat's node must outlive it.
struct Pull {
  World& world;
  engine::Node& teat;
  dugMoverHandler& relay;
  Pull(World& w, const std::string& name)
      : world(w), teat(w.node("Canvas/gameMenu/" + name)), relay(*teat.getComponent<dugMoverHandler>()) {}
  // Static, so that a test can build events without a Pull, as the one with the destroyed teat
  // does.
  static engine::PointerEventData at(float x, float y) {
    engine::PointerEventData e;
    e.position = {x, y};
    return e;
  }
  void begin(float y) {
    auto e = at(400, y);
    relay.OnBeginDrag(e);
  }
  void move(float y) {
    auto e = at(400, y);
    relay.OnDrag(e);
  }
  void end(float y) {
    auto e = at(400, y);
    relay.OnEndDrag(e);
  }
  float scaleY() const { return teat.localScale().y; }
};

std::size_t squirts(World& w) { return w.manager().milks.size(); }

}  // namespace

TEST(DugControllerTest, SquirtsOncePastThreePercentOfTheScreenHeight) {
  World w(teatScene());
  w.frame();
  Pull pull(w, "teatA");
  pull.begin(1100);
  EXPECT_EQ(pull.scaleY(), 1.0f);
  pull.move(1100 - 57);  // 2.97% of 1920
  EXPECT_EQ(squirts(w), 0u);
  EXPECT_GT(pull.scaleY(), 1.0f) << "a short pull still stretches";
  // 58 / 1920 is 3.02%, the first whole pixel past the threshold.
  pull.move(1100 - 58);
  EXPECT_EQ(squirts(w), 1u);
  // The pull has already squirted, so crossing the threshold again has no effect until a new drag
  // begins.
  for (float y : {1000.f, 900.f, 700.f, 1050.f, 600.f}) pull.move(y);  // down and up again, same drag
  EXPECT_EQ(squirts(w), 1u);
  pull.end(600);
  EXPECT_EQ(pull.scaleY(), 1.0f);
  // Letting go resets y to 1 but leaves z at 0.
  EXPECT_EQ(pull.teat.localScale().z, 0.0f);

  pull.begin(1100);
  pull.move(1000);
  EXPECT_EQ(squirts(w), 2u) << "the next pull squirts again";
}

TEST(DugControllerTest, StretchGrowsToTenPercentAndStaysThere) {
  World w(teatScene());
  w.frame();
  Pull pull(w, "teatA");
  pull.begin(1500);
  pull.move(1500 - 96);  // 5%
  EXPECT_FLOAT_EQ(pull.scaleY(), 1.25f);
  pull.move(1500 - 192);  // 10%
  EXPECT_FLOAT_EQ(pull.scaleY(), 1.5f);
  // The share is capped at 10%, so 20% also gives 1 + 0.1 * 5 = 1.5.
  pull.move(1500 - 384);  // 20%
  EXPECT_FLOAT_EQ(pull.scaleY(), 1.5f);
  EXPECT_FLOAT_EQ(pull.teat.localScale().x, 1.0f);
  EXPECT_EQ(squirts(w), 1u);
}

TEST(DugControllerTest, UpwardDragsNeitherStretchNorSquirt) {
  World w(teatScene());
  w.frame();
  Pull pull(w, "teatA");
  pull.begin(1000);
  pull.move(1200);
  pull.move(1500);
  EXPECT_EQ(pull.scaleY(), 1.0f);
  EXPECT_EQ(squirts(w), 0u);

  // The pull is still measured from the first press at 1000, not from the highest point reached:
  // 96 px below it is 5%.
  pull.move(1000 - 96);
  pull.move(1300);  // back above the start: keeps the last stretch
  EXPECT_FLOAT_EQ(pull.scaleY(), 1.25f);
  pull.end(1300);
  EXPECT_EQ(pull.scaleY(), 1.0f);
}

TEST(DugControllerTest, ZeroStretchFactorStillSquirts) {
  // A factor of 0 keeps the scale at 1 for every length. The squirt depends on the distance alone,
  // here 300 px or 15.6%.
  World w(teatScene(0));
  w.frame();
  Pull pull(w, "teatA");
  pull.begin(1000);
  pull.move(700);
  EXPECT_EQ(pull.scaleY(), 1.0f);
  EXPECT_EQ(squirts(w), 1u);
}

TEST(DugControllerTest, SplashStartsAtTheSprayPointAfterTheStretch) {
  World w(teatScene());
  w.frame();
  Pull pull(w, "teatA");
  pull.begin(1000);
  pull.move(1000 - 96);  // stretch 1.25: the tip is 200 px below the top
  ASSERT_EQ(squirts(w), 1u);
  const engine::Vec3 splash = w.manager().milks.back()->worldPosition();
  EXPECT_FLOAT_EQ(splash.x, 400);
  // 1200 - 200 = 1000. Taken before the stretch, the point would be 1200 - 160 = 1040.
  EXPECT_FLOAT_EQ(splash.y, 1200 - 160 * 1.25f);
}

TEST(DugControllerTest, TwoFingersOnTwoTeatsGiveTwoSquirtsThroughPointerInput) {
  World w(teatScene());
  w.frame();
  auto& input = w.runtime().input();
  using T = engine::PointerInput::Type;
  // Both presses inside the teats (tops at 1200, 160 high).
  input.pointer({T::Down, 0, {400, 1150}});
  input.pointer({T::Down, 1, {700, 1150}});
  w.frame();
  // Seven moves, the last at y 1010: 140 px below the press, or 7.3% of 1920, well past the 3%
  // that a squirt needs.
  for (float y = 1130; y >= 1000; y -= 20) {
    input.pointer({T::Move, 0, {400, y}});
    input.pointer({T::Move, 1, {700, y}});
    w.frame();
  }
  EXPECT_EQ(squirts(w), 2u);
  EXPECT_GT(w.node("Canvas/gameMenu/teatA").localScale().y, 1.0f);
  EXPECT_GT(w.node("Canvas/gameMenu/teatB").localScale().y, 1.0f);
  input.pointer({T::Up, 0, {400, 1000}});
  input.pointer({T::Up, 1, {700, 1000}});
  w.frame();
  EXPECT_EQ(w.node("Canvas/gameMenu/teatA").localScale().y, 1.0f);
  EXPECT_EQ(w.node("Canvas/gameMenu/teatB").localScale().y, 1.0f);
}

TEST(DugControllerTest, RelayThatOutlivesItsTeatNoLongerCallsIt) {
  // The relay is a separate touch area; the teat is destroyed before it.
  Json teat = templateNode(
      "teat", {{{"type", "DugController"}, {"touchButton", "Canvas/gameMenu/pad"}, {"spreyobj", "Catalogue/teat"}}});
  Json scene = gameScene(Json::array({animalEntry({{"teat", true}}, {}, "")}), Json::array({teat}));
  // The indices follow the layout of gameScene() and must lead to gameMenu, since the pad is
  // looked up below as Canvas/gameMenu/pad.
  scene["nodes"][2]["children"][1]["children"].push_back(
      {{"name", "pad"}, {"components", {{{"type", "Image"}}, {{"type", "dugMoverHandler"}}}}});
  World w(scene);
  w.frame();
  auto& relay = *w.node("Canvas/gameMenu/pad").getComponent<dugMoverHandler>();
  // Shows that the teat had subscribed to the relay. Without this, the zero squirts at the end
  // would prove nothing.
  EXPECT_EQ(relay.start_drag.count(), 1);
  w.node("Canvas/gameMenu/teat").destroy();
  w.frame();
  // A full pull on the relay reaches no dead teat (the sanitizer build would catch a call)
  // and so makes no squirt.
  auto start = Pull::at(400, 1000);
  // 300 px down is 15.6% of the height, enough for a squirt if the teat were still there.
  auto down = Pull::at(400, 700);
  relay.OnBeginDrag(start);
  relay.OnDrag(down);
  relay.OnEndDrag(down);
  EXPECT_EQ(squirts(w), 0u);
}
