// Layout-rect helpers, the font fitter and the sprite repeater.
#include <gtest/gtest.h>

#include <memory>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/Ui.h"
#include "ui/FontFitter.h"
#include "ui/LayoutRectExtensions.h"
#include "ui/RepeatImage.h"

using namespace gametest;
using engine::Node;
using engine::Vec2;
using engine::Vec3;
using L = LayoutRectExtensions;

namespace {

/// A 400 x 300 parent at the origin with one child laid out by `rect`.
Json layoutScene(Json rect) {
  // The parent's pivot is its lower left corner, which puts the origin of the child's local space
  // there.
  return {{"nodes",
           {{{"name", "parent"},
             {"rect", {{"anchors", {0, 0, 0, 0}}, {"pivot", {0, 0}}, {"size", {400, 300}}}},
             {"children", {{{"name", "child"}, {"rect", std::move(rect)}}}}}}}};
}

struct LayoutWorld {
  // The rect is moved into the scene, so the world is the one place that keeps it.
  explicit LayoutWorld(Json rect) : world(layoutScene(std::move(rect))) {}
  World world;
  // Must stay declared after world: members are initialised in declaration order, and this
  // reference is looked up in the finished world, which owns the node.
  Node& child = world.node("parent/child");
};

// Allows a thousandth of a unit, because sizes worked out through fractional anchors and pivots
// need not come back exact.
void expectNear(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST(LayoutRectExtensionsTest, SetSizeGrowsAroundThePivotWhateverTheAnchors) {
  // For stretched anchors the size in the scene is added to the anchored span. The third case
  // starts at 400 - 100 by 300 - 100, so 300 x 200, and grows. The fourth spans 160 x 240 plus 10
  // x 0, so 170 x 240, and shrinks to 30 x 40.
  const struct {
    const char* what;
    Json rect;
    Vec2 newSize;
  } cases[] = {
      {"centred", {{"pivot", {0.5, 0.5}}, {"size", {100, 50}}, {"pos", {10, 20}}}, {200, 50}},
      {"upper-left pivot", {{"pivot", {0, 1}}, {"size", {100, 50}}}, {200, 80}},
      {"lower-left pivot, stretched",
       {{"anchors", {0, 0, 1, 1}}, {"pivot", {0, 0}}, {"size", {-100, -100}}},
       {350, 260}},
      {"odd pivot, shrinking",
       {{"anchors", {0.2, 0.1, 0.6, 0.9}}, {"pivot", {0.25, 0.75}}, {"size", {10, 0}}},
       {30, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutWorld w(c.rect);
    // Taken before the resize, as the local position is where the pivot sits. A SetSize that
    // changed the size without making up for anchors and pivot would shift it.
    const Vec3 pivotAt = w.child.localPosition();
    L::SetSize(w.child, c.newSize);
    expectNear(L::GetSize(w.child), c.newSize, "size");
    expectNear(w.child.localPosition().xy(), pivotAt.xy(), "the pivot stays in place");
  }

  LayoutWorld w({{"pivot", {0.5, 0.5}}, {"size", {100, 50}}});
  const Vec2 min = w.child.offsetMin(), max = w.child.offsetMax();
  L::SetSize(w.child, {200, 50});
  // With a centred pivot the 100 extra units of width split evenly, 50 to the left and 50 to the
  // right, while both vertical offsets stay.
  expectNear(w.child.offsetMin(), min - Vec2{50, 0}, "offset min");
  expectNear(w.child.offsetMax(), max + Vec2{50, 0}, "offset max");
  // Continues on the same node, now 200 x 50. Setting one dimension has to leave the other as it
  // was, so the height is still 50 here and the width still 120 after SetHeight.
  L::SetWidth(w.child, 120);
  expectNear(L::GetSize(w.child), {120, 50}, "width alone");
  L::SetHeight(w.child, 70);
  EXPECT_FLOAT_EQ(L::GetWidth(w.child), 120);
  EXPECT_FLOAT_EQ(L::GetHeight(w.child), 70);
}

TEST(LayoutRectExtensionsTest, CornerSettersPutTheirCornerThereAndKeepZ) {
  for (const Vec2 pivot : {Vec2{0.5f, 0.5f}, Vec2{0, 1}, Vec2{0.2f, 0.7f}}) {
    LayoutWorld w({{"pivot", {pivot.x, pivot.y}}, {"size", {100, 50}}, {"z", 3}});
    const auto corner = [&](float fx, float fy) {  // a corner in the parent's space
      // Works back from the pivot: a corner lies (corner fraction - pivot) times the size away
      // from it. With pivot (0.2, 0.7) the lower left corner is 20 left of the local position and
      // 35 below it. The 100 and 50 must match the size given in the scene.
      const Vec3 p = w.child.localPosition();
      return Vec2{p.x + (fx - pivot.x) * 100, p.y + (fy - pivot.y) * 50};
    };
    // All four setters aim at one point, so the node has to move between them, and a setter that
    // did nothing would fail its check.
    const Vec2 at{-7, 11};
    L::SetLeftBottomPosition(w.child, at);
    expectNear(corner(0, 0), at, "lower left");
    L::SetLeftTopPosition(w.child, at);
    expectNear(corner(0, 1), at, "upper left");
    L::SetRightBottomPosition(w.child, at);
    expectNear(corner(1, 0), at, "lower right");
    L::SetRightTopPosition(w.child, at);
    expectNear(corner(1, 1), at, "upper right");
    EXPECT_EQ(w.child.localPosition().z, 3);
  }
  LayoutWorld w({{"pivot", {0.5, 0.5}}, {"size", {100, 50}}, {"z", 3}});
  L::SetLeftBottomPosition(w.child, {0, 0});
  // The same rule with whole numbers: the centred pivot of a 100 x 50 rect is 50 right of and 25
  // above its lower left corner. For the upper right corner the signs turn round.
  EXPECT_EQ(w.child.localPosition(), (Vec3{50, 25, 3}));
  L::SetRightTopPosition(w.child, {0, 0});
  EXPECT_EQ(w.child.localPosition(), (Vec3{-50, -25, 3}));
}

TEST(LayoutRectExtensionsTest, PivotAnchorsScaleAndPivotPosition) {
  LayoutWorld w({{"pivot", {0, 0}}, {"size", {100, 50}}, {"scale", {2, 3, 4}}, {"z", 5}});
  // One point goes to the pivot and to both anchors, which leaves the anchors without any span
  // between them.
  L::SetPivotAndAnchors(w.child, {0.25f, 0.75f});
  const engine::RectTransform& l = w.child.layout();
  EXPECT_EQ(l.pivot, (Vec2{0.25f, 0.75f}));
  EXPECT_EQ(l.anchorMin, (Vec2{0.25f, 0.75f}));
  EXPECT_EQ(l.anchorMax, (Vec2{0.25f, 0.75f}));
  L::SetDefaultScale(w.child);
  EXPECT_EQ(w.child.localScale(), (Vec3{1, 1, 1}));
  // Takes x and y alone; the depth of 5 from the scene must survive.
  L::SetPositionOfPivot(w.child, {30, 40});
  EXPECT_EQ(w.child.localPosition(), (Vec3{30, 40, 5}));
}

TEST(FontFitterTest, FitsOnceToTheTruncatedHeightAndWaitsForAHeightOfOne) {
  // Three labels for three starting points: 37.9 high is cut to 37, 0.5 is cut to 0 and is too
  // small to fit, and the last one comes with a fitter height already set.
  World world{
      Json{{"nodes",
            {{{"name", "label"},
              {"rect", {{"size", {300, 37.9}}}},
              {"components", {{{"type", "Text"}, {"text", "Hello"}, {"fontSize", 12}}, {{"type", "FontFitter"}}}}},
             {{"name", "thin"},
              {"rect", {{"size", {300, 0.5}}}},
              {"components", {{{"type", "Text"}, {"fontSize", 12}}, {{"type", "FontFitter"}}}}},
             {{"name", "fixed"},
              {"rect", {{"size", {300, 80}}}},
              {"components", {{{"type", "Text"}, {"fontSize", 12}}, {{"type", "FontFitter"}, {"height", 5}}}}}}}}};
  world.frame();
  Node& label = world.node("label");
  auto& text = *label.getComponent<engine::Text>();
  EXPECT_EQ(text.fontSize, 37);
  // The fitter's height also records that it has run: at 0 it keeps trying every frame, and any
  // other value here stops it.
  EXPECT_EQ(label.getComponent<FontFitter>()->height, 37);
  label.setSize({300, 60});
  world.frame();
  EXPECT_EQ(text.fontSize, 37) << "fitted once only";
  // A direct call skips that stop and fits again to the present rect, so this is the way to refit
  // a label after resizing it.
  label.getComponent<FontFitter>()->SetSize();
  EXPECT_EQ(text.fontSize, 60);

  Node& thin = world.node("thin");
  EXPECT_EQ(thin.getComponent<FontFitter>()->height, 0);
  EXPECT_EQ(thin.getComponent<engine::Text>()->fontSize, 12);
  thin.setSize({300, 20});
  world.frame();
  EXPECT_EQ(thin.getComponent<engine::Text>()->fontSize, 20) << "tried again the next frame";

  EXPECT_EQ(world.node("fixed").getComponent<engine::Text>()->fontSize, 12) << "a height from scene data fits nothing";
}

TEST(RepeatImageTest, CopiesRunAlongDepthRoundedHalfToEvenTimesAThousand) {
  // The number of children is the depth, rounded half to even, times 1000. Rounding halves up
  // would give 3000 in the first row; rounding them down would give 3000 in the second and 1000 in
  // the third. The spacing is the sprite's unscaled height, as the copies end up at unit scale.
  const struct {
    int spriteHeight;  // lying flat, its height is its depth
    float scaleZ;
    int copies;
    float spacing;
  } cases[] = {
      {5, 0.5f, 2000, 5},  // depth 2.5 rounds to 2
      {7, 0.5f, 4000, 7},  // depth 3.5 rounds to 4
      {3, 0.5f, 2000, 3},  // depth 1.5 rounds to 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spriteHeight * c.scaleZ << " deep");
    World world{Json{{"nodes", Json::array()}}};
    auto made = std::make_unique<Node>("road");
    made->setLocalPosition({100, 50, 10});
    made->setLocalScale({2, 1, c.scaleZ});
    auto* own = made->addComponent<engine::SpriteRenderer>();
    own->sprite = std::make_shared<engine::Sprite>();
    own->sprite->width = 40;
    own->sprite->height = c.spriteHeight;
    // Lays the sprite flat, so that its height counts along z and takes the z scale.
    own->axis = engine::SpriteRenderer::Axis::Y;
    made->addComponent<RepeatImage>();
    // The copies are made while the node joins the scene, with no frame run, so sprite, scale and
    // axis have to be set before this. Moving the unique_ptr hands over ownership and not the node
    // itself, which keeps own valid.
    Node* road = world.runtime().scenes().activeScene()->addRoot(std::move(made));
    ASSERT_EQ(road->childCount(), c.copies);
    // The node's own renderer is turned off because its children do the drawing now.
    EXPECT_FALSE(own->enabled);
    EXPECT_EQ(world.runtime().scenes().activeScene()->roots().size(), 1u) << "the template moved under the node";
    // Samples the first two clones, one in the middle and the last one; the final index, copies -
    // 1, is left to the template. In the first row child 0 lies at 10 + 5 = 15 and child 1998 at
    // 10 + 5 * 1999 = 10005.
    for (const int i : {0, 1, c.copies / 2, c.copies - 2}) {
      const Node& copy = *road->child(i);
      EXPECT_NEAR(copy.worldPosition().z, 10 + c.spacing * static_cast<float>(i + 1), 1e-2f) << "clone " << i + 1;
      EXPECT_NEAR(copy.worldPosition().x, 100, 1e-3f);
      // The copies hang under a node scaled (2, 1, scaleZ), so their local scale has to cancel it:
      // with 0.5 on z they need 2 to come out at 1.
      EXPECT_NEAR(copy.lossyScale().z, 1, 1e-5f);
      EXPECT_NEAR(copy.lossyScale().x, 1, 1e-5f);
      const auto* renderer = copy.getComponent<engine::SpriteRenderer>();
      ASSERT_NE(renderer, nullptr);
      EXPECT_EQ(renderer->sprite, own->sprite);
      EXPECT_TRUE(renderer->enabled);
    }
    EXPECT_EQ(road->child(c.copies - 1)->worldPosition(), (Vec3{100, 50, 10})) << "the template comes last";
  }
}

TEST(RepeatImageTest, AFlatSpriteLeavesTheTemplateAloneAtUnitScale) {
  World world{Json{{"nodes", Json::array()}}};
  auto made = std::make_unique<Node>("flat");
  made->setLocalPosition({30, 40, 2});
  made->setLocalScale({3, 3, 3});
  // The rotation, like the position, has to carry over to the template when it becomes a child.
  made->layout().rotation = 30;
  auto* own = made->addComponent<engine::SpriteRenderer>();
  own->sprite = std::make_shared<engine::Sprite>();
  own->sprite->width = own->sprite->height = 16;
  auto* repeat = made->addComponent<RepeatImage>();
  Node* flat = world.runtime().scenes().activeScene()->addRoot(std::move(made));
  // The repeater finds the renderer on its own node; nothing in this test assigns it.
  EXPECT_EQ(&*repeat->sprite, own);
  // This sprite stands upright and has no depth, so there is nothing to repeat, yet the template
  // is still made and is the single child.
  ASSERT_EQ(flat->childCount(), 1);
  const Node& tile = *flat->child(0);
  EXPECT_NEAR(tile.worldPosition().x, 30, 1e-3f);
  EXPECT_NEAR(tile.worldPosition().y, 40, 1e-3f);
  EXPECT_NEAR(tile.worldPosition().z, 2, 1e-5f);
  EXPECT_NEAR(tile.worldRotation(), 30, 1e-4f);
  EXPECT_NEAR(tile.lossyScale().x, 1, 1e-5f);
  EXPECT_NEAR(tile.lossyScale().z, 1, 1e-5f);
  EXPECT_TRUE(tile.getComponent<engine::SpriteRenderer>()->enabled);
  EXPECT_FALSE(own->enabled);
}

}  // namespace
