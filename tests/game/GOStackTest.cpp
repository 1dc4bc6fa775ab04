// The splash pool: hands out the lowest hidden clone, grows by one when all are shown.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "game/GOStack.h"

using namespace gametest;

namespace {

// Member order matters: `parent` and `tmpl` are looked up in `world`, so it must be declared
// first. Tests declare the pool after this struct, so the pool is destroyed while the world still
// exists.
struct PoolWorld {
  World world{gameScene(Json::array(), Json::array())};
  engine::Node& parent = world.node("Canvas/gameMenu/splash_");
  engine::Node& tmpl = world.node("Canvas/gameMenu/splash_/milkSplash");
};

}  // namespace

TEST(GOStackTest, GrowsWhenAllAreShownAndReusesTheLowestAfterReset) {
  PoolWorld p;
  GOStack pool(&p.parent, &p.tmpl, 10);
  ASSERT_EQ(pool.objects.size(), 10u);
  for (auto& o : pool.objects) {
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->parent(), &p.parent);
  }
  // Get reserves nothing, so a caller must show the clone to claim it before asking for another.
  EXPECT_EQ(pool.Get(), pool.Get()) << "Get does not show the clone";
  // Each shown clone pushes the next Get one index further, so ten rounds use up 0 to 9 without
  // growth.
  for (int i = 0; i < 10; ++i) pool.Get()->setActive(true);
  engine::Node* eleventh = pool.Get();
  EXPECT_EQ(pool.objects.size(), 11u);
  EXPECT_EQ(eleventh, pool.objects[10].get());
  pool.Reset();
  for (auto& o : pool.objects) EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(pool.Get(), pool.objects[0].get());
}

TEST(GOStackTest, HandsOutTheFirstHiddenCloneInListOrder) {
  PoolWorld p;
  GOStack pool(&p.parent, &p.tmpl, 3);
  pool.objects[0]->setActive(true);
  pool.objects[1]->setActive(true);
  EXPECT_EQ(pool.Get(), pool.objects[2].get());
  // Now 0 and 2 are both hidden. The search starts at the front each time, so 0 wins over the
  // clone handed out last.
  pool.objects[0]->setActive(false);
  EXPECT_EQ(pool.Get(), pool.objects[0].get());
}

TEST(GOStackTest, SizeZeroMakesTheFirstCloneOnTheFirstGet) {
  PoolWorld p;
  // Clones made by the constructor start hidden, but one made by growth keeps the template's flag,
  // so the template must be shown for the check below to tell them apart.
  p.tmpl.setActive(true);
  GOStack pool(&p.parent, &p.tmpl, 0);
  EXPECT_TRUE(pool.objects.empty());
  engine::Node* first = pool.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeSelf()) << "a clone made by growth has the template's flag";
  EXPECT_EQ(pool.objects.size(), 1u);
}

TEST(GOStackTest, WithoutParentClonesAreRootsAtTheTemplatesWorldPosition) {
  PoolWorld p;
  p.tmpl.setWorldPosition({123, 456, 0});
  GOStack pool(nullptr, &p.tmpl, 2);
  ASSERT_EQ(pool.objects.size(), 2u);
  for (auto& o : pool.objects) {
    EXPECT_EQ(o->parent(), nullptr);
    // Having no parent must not leave a clone outside the scene.
    EXPECT_NE(o->scene(), nullptr);
    EXPECT_FLOAT_EQ(o->worldPosition().x, 123);
    EXPECT_FLOAT_EQ(o->worldPosition().y, 456);
  }
}

TEST(GOStackTest, ClonesTakeTheTemplatesWorldPositionAndRotation) {
  PoolWorld p;
  // World rotation is 30 + 10 = 40. Copying only the local angle would give a root clone 10, and
  // using the world angle as local under the parent would give 70.
  p.parent.layout().rotation = 30;  // splash_ holds the template and takes the clones
  p.tmpl.layout().rotation = 10;
  p.tmpl.layout().anchoredPosition = {40, 25};
  const engine::Vec3 at = p.tmpl.worldPosition();
  GOStack withParent(&p.parent, &p.tmpl, 1);
  GOStack withoutParent(nullptr, &p.tmpl, 1);
  for (GOStack* pool : {&withParent, &withoutParent}) {
    // Showing the only clone forces the next Get to grow, so the loop below checks a clone from
    // the constructor and one from growth.
    pool->objects[0]->setActive(true);
    pool->Get();  // grown
    ASSERT_EQ(pool->objects.size(), 2u);
    for (auto& o : pool->objects) {
      EXPECT_NEAR(o->worldRotation(), 40, 1e-4);
      EXPECT_NEAR(o->worldPosition().x, at.x, 1e-3);
      EXPECT_NEAR(o->worldPosition().y, at.y, 1e-3);
    }
  }
}
