// SFun's and MyUtils' general helpers: node lookup, colours, sibling order, sizes, terrain
// weights, stored booleans, and the safe outcomes where a caller breaks the expectations.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/Ui.h"
#include "support/TestSupport.h"
#include "ui/MyUtils.h"
#include "ui/SFun.h"

namespace {

// Builds root > a > b > c in the persistent scene of a fresh runtime. The runtime owns the nodes
// through that scene, so the raw pointers are good for as long as the Tree lives.
struct Tree {
  Tree() {
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    config.screenSize = {1080, 1920};
    runtime = std::make_unique<engine::Runtime>(config);
    root = runtime->scenes().persistentScene().addRoot(std::make_unique<engine::Node>("root"));
    a = root->addChild(std::make_unique<engine::Node>("a"));
    b = a->addChild(std::make_unique<engine::Node>("b"));
    c = b->addChild(std::make_unique<engine::Node>("c"));
    // c stays active itself but now sits below an inactive parent, which lets the lookup test show
    // that the search goes down through hidden nodes.
    b->setActive(false);
  }
  std::unique_ptr<engine::Runtime> runtime;
  engine::Node *root, *a, *b, *c;
};

}  // namespace

TEST(GeneralHelpersTest, NodesUpAndDownTheTree) {
  Tree t;
  // The search starts with the given node itself, so asking a for "a" returns a and not null.
  // Names are matched with their case, hence the null for "C" below.
  EXPECT_EQ(SFun::getChildNode(t.a, "a"), t.a);
  EXPECT_EQ(SFun::getChildNode(t.root, "c"), t.c) << "under a hidden node";
  EXPECT_EQ(SFun::getChildNode(t.root, "C"), nullptr);
  // The level counts from the direct parent: for c, 0 is b, 1 is a and 2 is root. Negative levels
  // are treated as 0, and climbing beyond root gives null.
  EXPECT_EQ(SFun::getParentNode(t.c, 0), t.b);
  EXPECT_EQ(SFun::getParentNode(t.c, -3), t.b);
  EXPECT_EQ(SFun::getParentNode(t.c, 2), t.root);
  EXPECT_EQ(SFun::getParentNode(t.c, 3), nullptr) << "past the top";
  EXPECT_EQ(SFun::getParentNode(nullptr, 0), nullptr);
}

TEST(GeneralHelpersTest, SiblingMovesStopAtEitherEnd) {
  Tree t;
  auto* x = t.root->addChild(std::make_unique<engine::Node>("x"));
  t.root->addChild(std::make_unique<engine::Node>("y"));
  // The cases build on each other, since x is moved on from where the last one left it. The order
  // starts as a, x, y with x at 1; +1 takes it to 2, -1 back to 1, -5 stops at 0 and +9 stops at
  // 2, the last place among three siblings.
  const std::pair<int, int> cases[] = {{1, 2}, {-1, 1}, {-5, 0}, {9, 2}};  // delta -> index
  for (const auto& [delta, index] : cases) {
    SFun::moveInHierarchy(delta, x);
    EXPECT_EQ(x->siblingIndex(), index) << delta;
  }
}

TEST(GeneralHelpersTest, ColoursToAndFromHex) {
  EXPECT_EQ(SFun::ColorToHex({255, 0, 0, 255}), "FF0000");
  // Small values are padded to two digits (10 becomes 0A, 171 becomes AB) and alpha is left out,
  // so the six digits written here are not valid input for HexToColor, which wants eight.
  EXPECT_EQ(SFun::ColorToHex({10, 171, 255, 0}), "0AABFF");
  const engine::Color red = SFun::HexToColor("FF000080");
  EXPECT_EQ(red, (engine::Color{1, 0, 0, 128 / 255.0f}));
  // The eight characters are read in pairs: "ff", " 0", " 0" and "80". A pair of one blank and one
  // digit counts as that digit, so this is the same red with alpha 128.
  EXPECT_EQ(SFun::HexToColor("ff 0 080"), (engine::Color{1, 0, 0, 128 / 255.0f})) << "a blank beside a digit";
  testsupport::LogLines log;
  // "0x000080" has the right length, so a length check alone would let it through. Any refused
  // text gives opaque white and a log line that quotes it.
  for (const char* bad : {"FF0000", "GG000080", "", "0x000080"}) {
    EXPECT_EQ(SFun::HexToColor(bad), (engine::Color{1, 1, 1, 1})) << bad;
    EXPECT_TRUE(log.contains(std::string("'") + bad + "' is not RRGGBBAA")) << bad;
  }
}

TEST(GeneralHelpersTest, SizesFromAnchorsAndTheScreen) {
  Tree t;
  t.a->layout().anchorMin = {0.25f, 0};
  t.a->layout().anchorMax = {0.75f, 1};
  t.b->layout().anchorMin = {0, 0.5f};
  t.b->layout().anchorMax = {0.5f, 1};
  // a spans 0.25 to 0.75 of the 1080 wide screen, which is 540, and its full height. b takes half
  // of a in both directions: 540 / 2 = 270 and 1920 / 2 = 960.
  EXPECT_EQ(SFun::getSizeNode(t.a), (engine::Vec2{540, 1920}));
  EXPECT_EQ(SFun::getSizeNodeChild(t.a, t.b), (engine::Vec2{270, 960}));
}

TEST(GeneralHelpersTest, TerrainWeightsMoveBetweenLayers) {
  // A 2 x 2 map with three layers, stored cell by cell: the first three numbers are the weights of
  // the first cell.
  TerrainData d{2, 3, {0.2f, 0.7f, 0.1f, 0.9f, 0.0f, 0.1f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f}};
  SFun::UpdateTerrainTexture(d, 0, 1);
  // Layer 1 gets the larger of the two weights, not their sum, and layer 0 drops to zero. The
  // first cell's 0.2 and 0.7 become 0 and 0.7, the second's 0.9 and 0 become 0 and 0.9. Cells are
  // not brought back to a total of 1.
  EXPECT_EQ(d.alphamaps, (std::vector<float>{0, 0.7f, 0.1f, 0, 0.9f, 0.1f, 0, 0, 1, 0, 0.5f, 0}));
  SFun::LoadTerrain(d, 2);
  EXPECT_EQ(d.alphamaps, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  testsupport::LogLines log;
  const TerrainData before = d;
  SFun::UpdateTerrainTexture(d, 0, 3);
  SFun::LoadTerrain(d, -1);
  // A 3 x 3 map with two layers needs 18 weights and this one has two, so the call must refuse it
  // before indexing. With the two bad layers above that makes three refusals, one log line for
  // each.
  TerrainData broken{3, 2, {1, 0}};
  SFun::LoadTerrain(broken, 0);
  EXPECT_EQ(d.alphamaps, before.alphamaps) << "a layer outside the map changes nothing";
  EXPECT_EQ(broken.alphamaps, (std::vector<float>{1, 0}));
  EXPECT_EQ(log.lines.size(), 3u);
}

TEST(GeneralHelpersTest, ImageColourBlendsOnce) {
  Tree t;
  auto* img = t.a->addComponent<engine::Image>();
  // The weight is the share of the image's own colour that remains: 0 gives the full target and 1
  // leaves the image alone. A weight of 2 is cut to 1; unclamped it would push red to 1.5. ToWhite
  // at 0.25 lifts green from 0 to 0.75, and ToColor blends alpha too, from 1 to 0.5.
  const std::tuple<std::function<void(float)>, float, engine::Color> cases[] = {
      {[&](float w) { MyUtils::ToGray(img, w); }, 0.0f, {0.5f, 0.5f, 0.5f, 1}},
      {[&](float w) { MyUtils::ToGray(img, w); }, 2.0f, {1, 0, 0, 1}},
      {[&](float w) { MyUtils::ToWhite(img, w); }, 0.25f, {1, 0.75f, 0.75f, 1}},
      {[&](float w) {
         MyUtils::ToColor(img, {0, 0, 1, 0}, w);
       },
       0.5f,
       {0.5f, 0, 0.5f, 0.5f}},
  };
  for (const auto& [blend, w, expected] : cases) {
    // The blends write their result into the image, so without this reset the next case would
    // start from an already mixed colour.
    img->color = {1, 0, 0, 1};
    blend(w);
    EXPECT_EQ(img->color, expected) << w;
  }
  // Has no expectation of its own: the check is that a null image is accepted without a crash.
  MyUtils::ToGray(nullptr, 0.5f);
}

TEST(GeneralHelpersTest, StoredBooleans) {
  Tree t;
  engine::Preferences& prefs = t.runtime->prefs();
  EXPECT_FALSE(MyUtils::LoadBool("flag"));
  EXPECT_TRUE(prefs.hasKey("flag")) << "reading a missing key creates it";
  // The fallback of -1 tells a stored 0 from a key that is still missing.
  EXPECT_EQ(prefs.getInt("flag", -1), 0);
  MyUtils::SaveBool("flag", true);
  EXPECT_TRUE(MyUtils::LoadBool("flag"));
  prefs.setInt("flag", 2);
  EXPECT_FALSE(MyUtils::LoadBool("flag")) << "only a stored 1 is true";
}

TEST(GeneralHelpersTest, TextureFromAWholeSpriteIsThatSpritesTexture) {
  Tree t;
  const auto sprite = t.runtime->resources().sprite("ui/share_button");
  ASSERT_NE(sprite, nullptr);
  const auto texture = SFun::textureFromSprite(sprite);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture, SFun::textureFromSprite(sprite)) << "the very texture, not a copy";
  EXPECT_EQ(texture->width(), sprite->width);
  EXPECT_EQ(texture->pixels().size(), static_cast<std::size_t>(sprite->width) * sprite->height * 4);
  EXPECT_EQ(SFun::textureFromSprite(nullptr), nullptr);
}
