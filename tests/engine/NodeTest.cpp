/*
 * Covers the node tree and its layout: rects from anchors, positions through parents, search,
 * sibling order, reparenting, cloning and destruction. Tests that need no scene build nodes by
 * hand, where addChild takes ownership and returns a plain pointer for further use. The CoreTest
 * ones load a JSON scene and look nodes up by path.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/Node.h"
#include "engine/Ui.h"

using namespace engine;
using enginetest::CoreTest;
using enginetest::Probe;

namespace {

// Compares x and y within 0.001 and ignores z, so a test that cares about z must check it
// separately.
void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST(NodeLayout, AnchorsPivotAndOffsetsGiveTheRect) {
  Node parent("p");
  parent.setSize({400, 200});  // pivot at the centre: local rect (-200,-100)..(200,100)
  auto child = std::make_unique<Node>("c");
  RectTransform& l = child->layout();
  l.anchorMin = {0, 0};
  l.anchorMax = {1, 0};  // stretched along the bottom edge
  l.pivot = {0.5f, 0};
  // Across the stretched axis this is added to the anchor span, so the width is 400 - 20 = 380.
  // The vertical anchors coincide, so 50 is the height itself.
  l.sizeDelta = {-20, 50};
  l.anchoredPosition = {0, 10};
  Node* c = parent.addChild(std::move(child));
  EXPECT_EQ(c->size(), (Vec2{380, 50}));
  // The anchors lie on the parent's bottom edge at y = -100, and the offset of 10 lifts the pivot
  // to -90. The pivot is halfway along the width, so the left edge is at -380 / 2 = -190.
  expectNear(c->localPosition(), {0, -90, 0});
  const Rect r = c->worldRect();
  EXPECT_NEAR(r.x, -190, 1e-3f);
  EXPECT_NEAR(r.y, -90, 1e-3f);
  EXPECT_NEAR(r.w, 380, 1e-3f);
}

TEST(NodeLayout, WorldPositionRoundTripsThroughScaledRotatedParents) {
  Node root("root");
  root.setLocalPosition({100, 50, 0});
  root.setLocalScale({2, 2, 1});
  root.layout().rotation = 90;
  Node* c = root.addChild(std::make_unique<Node>("c"));
  c->setLocalPosition({10, 0, 0});
  expectNear(c->worldPosition(), {100, 70, 0});  // (10,0) scaled by 2, turned a quarter
  c->setWorldPosition({0, 0, 5});
  expectNear(c->worldPosition(), {0, 0, 0});
  EXPECT_FLOAT_EQ(c->worldPosition().z, 5);
}

TEST(NodeLayout, ZeroDepthScaleKeepsWorldPositionsFinite) {
  // A stretched teat sets its z scale to 0; its children must still place correctly.
  Node teat("teat");
  teat.setLocalScale({1, 1.5f, 0});
  Node* tip = teat.addChild(std::make_unique<Node>("tip"));
  tip->setLocalPosition({0, -100, 0});
  expectNear(tip->worldPosition(), {0, -150, 0});
  // The way back divides by the parent's scale, -300 / 1.5 = -200. The z scale of 0 must not spoil
  // x and y in that step.
  tip->setWorldPosition({0, -300, 0});
  expectNear(tip->localPosition(), {0, -200, 0});
}

TEST(NodeTree, FindIsDepthFirstSelfFirstAndSeesHiddenNodes) {
  Node a("a");
  Node* b = a.addChild(std::make_unique<Node>("b"));
  Node* x1 = b->addChild(std::make_unique<Node>("x"));
  a.addChild(std::make_unique<Node>("x"));
  b->setActive(false);
  EXPECT_EQ(a.find("a"), &a);
  // Two nodes are called x. The one under b wins because b's subtree is searched before a's next
  // child, even though b is hidden.
  EXPECT_EQ(a.find("x"), x1);
  EXPECT_EQ(a.find("nope"), nullptr);
  EXPECT_EQ(x1->path(), "a/b/x");
  // findPath starts below the node it is called on, so "a" is left out here while path() includes
  // it.
  EXPECT_EQ(a.findPath("b/x"), x1);
}

TEST(NodeTree, SiblingIndexMovesAndShiftsOthers) {
  Node p("p");
  for (const char* n : {"a", "b", "c", "d"}) p.addChild(std::make_unique<Node>(n));
  p.child(3)->setSiblingIndex(1);  // d to position 1
  std::string order;
  for (auto& c : p.children()) order += c->name();
  EXPECT_EQ(order, "adbc");
  p.child(0)->setSiblingIndex(99);  // clamped to the end
  EXPECT_EQ(p.child(3)->name(), "a");
  EXPECT_EQ(p.child(0)->siblingIndex(), 0);
}

TEST_F(CoreTest, ReparentKeepingWorldPreservesPlacement) {
  load(R"({"nodes":[{"name":"A","rect":{"pos":[100,100],"scale":[2,2,1]}},
                    {"name":"B","rect":{"pos":[500,300]}, "children":[{"name":"c","rect":{"pos":[10,20]}}]}]})");
  Node& c = node("B/c");
  const Vec3 before = c.worldPosition();
  c.setParent(&node("A"), true);
  expectNear(c.worldPosition(), before);
  // The new parent scales by 2, so a local scale of 0.5 keeps the world scale at 1.
  EXPECT_NEAR(c.localScale().x, 0.5f, 1e-5f);
  EXPECT_EQ(c.path(), "A/c");
}

TEST_F(CoreTest, CloneRemapsReferencesInsideTheSubtreeOnly) {
  load(R"({"nodes":[
    {"name":"outside"},
    {"name":"teat","components":[{"type":"Probe","tag":"teat","other":"teat/spray","peer":"teat/relay",
                                   "list":["teat/spray","outside"]}],
     "children":[{"name":"spray"},{"name":"relay","components":[{"type":"Probe","tag":"relay"}]}]}]})");
  Node& teat = node("teat");
  auto copy = teat.clone();
  auto* p = copy->getComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tag, "teat");
  // References to spray and relay now lead to the copied nodes. The node "outside" is not below
  // teat, so list[1] still points to the original.
  EXPECT_EQ(p->other.get(), copy->findPath("spray"));
  EXPECT_EQ(p->peer.get(), copy->findPath("relay")->getComponent<Probe>());
  EXPECT_EQ(p->list[0].get(), copy->findPath("spray"));
  EXPECT_EQ(p->list[1].get(), &node("outside"));
  EXPECT_NE(p->other.get(), teat.findPath("spray"));
}

TEST_F(CoreTest, DestroyIsDeferredAndReferencesThenReadEmpty) {
  load(R"({"nodes":[{"name":"a","components":[{"type":"Probe","tag":"a"}]}]})");
  // Ref notices when its target is destroyed, so both can be tested after the frame, where a plain
  // pointer would dangle.
  Ref<Probe> probe = node("a").getComponent<Probe>();
  Ref<Node> n = &node("a");
  frame();
  n->destroy();
  EXPECT_TRUE(n);  // still there until the end of the frame
  frame();
  EXPECT_FALSE(n);
  EXPECT_FALSE(probe);
  EXPECT_TRUE(probe.isDead());
  EXPECT_EQ(rt.scenes().activeScene()->roots().size(), 0u);
}

}  // namespace
