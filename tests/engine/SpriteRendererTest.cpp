// World-space sprites: their bounding boxes per facing, and keeping world scale on attach.
#include "engine/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <memory>

#include "CoreFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace {

using engine::Bounds;
using engine::Node;
using engine::SpriteRenderer;
using engine::Vec3;

std::shared_ptr<engine::Sprite> picture(int w, int h) {
  auto s = std::make_shared<engine::Sprite>();
  s->width = w;
  s->height = h;
  return s;
}

struct SpriteRendererTest : enginetest::CoreTest {
  SpriteRendererTest() { load(R"({"nodes": []})"); }
  /// A root at `position` scaled by `scale`, showing a 40 x 20 picture facing `axis`.
  SpriteRenderer& sprite(Vec3 position, Vec3 scale, SpriteRenderer::Axis axis, float rotation = 0) {
    Node* n = rt.scenes().activeScene()->addRoot(std::make_unique<Node>("sprite"));
    n->setLocalPosition(position);
    n->setLocalScale(scale);
    n->layout().rotation = rotation;
    auto* r = n->addComponent<SpriteRenderer>();
    r->sprite = picture(40, 20);
    r->axis = axis;
    return *r;
  }
};

void expectNear(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST_F(SpriteRendererTest, BoundsFollowTheFacingScaleAndTurn) {
  using Axis = SpriteRenderer::Axis;
  const struct {
    Axis axis;
    float rotation;
    Vec3 size;
  } cases[] = {
      {Axis::Z, 0, {80, 20, 0}},   // standing: no depth
      {Axis::Z, 90, {20, 80, 0}},  // turned a quarter in the screen plane
      {Axis::Y, 0, {80, 0, 60}},   // lying: its height runs along z, scaled by z
      {Axis::X, 0, {0, 20, 120}},  // side-on: its width runs along z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << static_cast<int>(c.axis) << " turned " << c.rotation);
    const Bounds b = sprite({100, 50, 7}, {2, 1, 3}, c.axis, c.rotation).bounds();
    expectNear(b.center, {100, 50, 7});
    expectNear(b.size, c.size);
  }
}

TEST_F(SpriteRendererTest, BoundsUseTheWorldScaleOfTheParents) {
  Node* parent = rt.scenes().activeScene()->addRoot(std::make_unique<Node>("parent"));
  parent->setLocalScale({0.5f, 2, 4});
  parent->setLocalPosition({10, 10, 1});
  auto child = std::make_unique<Node>("child");
  child->setLocalPosition({20, 0, 2});
  auto* r = child->addComponent<SpriteRenderer>();
  r->sprite = picture(40, 20);
  r->axis = SpriteRenderer::Axis::Y;
  parent->addChild(std::move(child));
  const Bounds b = r->bounds();
  expectNear(b.center, {20, 10, 3});  // z offsets add up unscaled
  expectNear(b.size, {20, 0, 80});
  r->sprite = nullptr;
  EXPECT_EQ(r->bounds().size, (Vec3{0, 0, 0}));
}

TEST_F(SpriteRendererTest, AttachingKeepsTheWorldScaleInDepthToo) {
  Node* parent = rt.scenes().activeScene()->addRoot(std::make_unique<Node>("parent"));
  parent->setLocalScale({2, 4, 0.5f});
  Node* child = parent->addChild(std::make_unique<Node>("child"), /*keepWorld=*/true);
  expectNear(child->lossyScale(), {1, 1, 1});
  expectNear(child->localScale(), {0.5f, 0.25f, 2});
}

}  // namespace
