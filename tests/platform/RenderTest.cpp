// Scenes drawn by the real renderer on the headless device, pixels read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/Ui.h"
#include "platform/sdl/HeadlessVideo.h"

namespace {

using engine::Image;
using engine::Node;
using engine::Rect;
using engine::Vec2;
using Json = nlohmann::json;

// Runs small scenes through the real engine on an off-screen device and checks the pixels that
// come back. A test first calls start() for a fresh device and runtime, then load(), which wraps
// JSON nodes from box() or label() in a canvas and draws one frame. Later edits to nodes or
// components reach the screen at the next frame(), so tests change, draw, then read. The reading
// helpers take screen pixels with the origin at the bottom left and y pointing up. They tell
// drawing from background by colour alone, which works because the clear colour is black.
class RenderTest : public ::testing::Test {
 protected:
  /// A screen of `w` x `h` pixels; scenes are drawn each frame().
  void start(int w, int h) {
    // The old runtime goes before the video it was wired to is replaced on the next lines; a test
    // that calls start() in a loop depends on this order.
    rt.reset();
    std::string error;
    video = platform::HeadlessVideo::create(w, h, std::string(MOOLARK_ASSET_DIR) + "/fonts", &error);
    ASSERT_TRUE(video) << error;
    engine::RuntimeServices services;
    video->attach(services);
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    config.screenSize = {static_cast<float>(w), static_cast<float>(h)};
    // inked() and inkBounds() count a pixel as drawn when its red, green and blue sum to more than
    // zero, so the background has to be pure black.
    config.clearColor = {0, 0, 0, 1};
    rt = std::make_unique<engine::Runtime>(config, services);
  }
  /// One canvas of 200 x 200 reference units (scale 1 on the default 200 x 200 screen)
  /// holding `children`.
  void load(Json children, Vec2 reference = {200, 200}) {
    // nlohmann::json turns a brace list of string-keyed pairs into an object and other lists into
    // arrays, so the depth of the braces decides the shape. The extra pair around the component
    // makes "components" an array holding one object.
    Json canvas = {{"name", "Canvas"},
                   {"components", {{{"type", "Canvas"}, {"referenceResolution", {reference.x, reference.y}}}}},
                   {"children", std::move(children)}};
    std::string error;
    ASSERT_TRUE(rt->scenes().loadSceneFromJson({{"nodes", {canvas}}}, "render.json", &error)) << error;
    // Draws at once, so a test can read pixels straight after load().
    frame();
  }
  // A fixed step of a sixtieth of a second keeps results independent of how fast the test machine
  // runs.
  void frame() { rt->runFrame(1.0f / 60.0f); }
  // The path starts at a root node and joins names with slashes, as in "Canvas/label".
  Node& node(const std::string& path) {
    Node* n = rt->scenes().activeScene()->findPath(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  // Reads back a 1 x 1 rectangle, giving red, green, blue and alpha as 0 to 255. The values are
  // widened to int so that tests can subtract them without wrapping.
  std::array<int, 4> pixel(float x, float y) {
    std::vector<std::uint8_t> p;
    EXPECT_TRUE(rt->readScreenPixels({x, y, 1, 1}, p));
    return {p[0], p[1], p[2], p[3]};
  }
  // Alpha is ignored: the cleared background is opaque too, so it would say nothing about drawing.
  bool inked(float x, float y) {
    const auto p = pixel(x, y);
    return p[0] + p[1] + p[2] > 0;
  }
  /// Bounding box of the non-black pixels of the screen; w = 0 when there are none.
  Rect inkBounds() {
    const Vec2 size = video->device().outputSize();
    std::vector<std::uint8_t> p;
    EXPECT_TRUE(rt->readScreenPixels({0, 0, size.x, size.y}, p));
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    // Start values are inverted, so the first inked pixel sets all four limits, and x1 staying at
    // -1 means that nothing was found.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) {
        // Four bytes per pixel, row after row; the cast comes first so the product is computed in
        // size_t.
        const std::size_t i = (static_cast<std::size_t>(row) * w + x) * 4;
        if (p[i] + p[i + 1] + p[i + 2] == 0) continue;
        // The buffer begins with the top row while screen y counts from the bottom: on a 200 px
        // high screen row 0 is y 199.
        const int y = h - 1 - row;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (x1 < 0) return {};
    // Both limits are inclusive, hence the + 1: ink from x 50 to x 149 is 100 wide.
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
            static_cast<float>(y1 - y0 + 1)};
  }

  // Declared before the runtime because members are destroyed in reverse order, so the runtime
  // goes first and the device it draws on outlives it.
  std::unique_ptr<platform::HeadlessVideo> video;
  std::unique_ptr<engine::Runtime> rt;
};

/// A 100 x 100 image centred on the canvas (screen 50..150 on both axes).
Json box(const std::string& name, Json image, Json rect = {{"size", {100, 100}}}) {
  // Callers pass just the image's properties; the type is added here. A custom rect replaces the
  // default whole, so it must bring its own size.
  image["type"] = "Image";
  return {{"name", name}, {"rect", std::move(rect)}, {"components", {image}}};
}

// Probes points on both sides of the fill's edge. The box spans 50 to 150, so a vertical fill of
// 0.5 ends at y 100, between the probes at 95 and 105, and a horizontal 0.25 ends at x 75, between
// 72 and 80.
TEST_F(RenderTest, FillModesColourOnlyTheirPart) {
  struct Probe {
    Vec2 at;
    bool ink;
  };
  struct Case {
    const char* method;
    // Its meaning depends on the method. 0 is the bottom for Vertical, Radial360 and Radial180,
    // the left for Horizontal and the bottom-left corner for Radial90; 1 is the top for Vertical,
    // the right for Horizontal and Radial360, and the left edge for Radial180.
    int origin;
    bool clockwise;
    // Share of the method's full sweep, so 0.5 turns 180 degrees for Radial360, 90 for Radial180
    // and 45 for Radial90. With Radial90 about (50, 50), the probe at (60, 120) lies about 8
    // degrees from vertical and is covered; (120, 60) lies about 82 degrees away and is not.
    float amount;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // A bucket filling from the bottom.
      {"Vertical", 0, true, 0.5f, {{{100, 60}, true}, {{100, 95}, true}, {{100, 105}, false}, {{100, 140}, false}}},
      {"Vertical", 1, true, 0.5f, {{{100, 60}, false}, {{100, 140}, true}}},
      {"Horizontal", 0, true, 0.25f, {{{55, 100}, true}, {{72, 100}, true}, {{80, 100}, false}, {{140, 100}, false}}},
      {"Horizontal", 1, true, 0.5f, {{{60, 100}, false}, {{140, 100}, true}}},
      // From the bottom, a quarter turn clockwise covers the lower left.
      {"Radial360", 0, true, 0.25f, {{{70, 70}, true}, {{130, 70}, false}, {{70, 130}, false}, {{130, 130}, false}}},
      {"Radial360", 0, false, 0.25f, {{{70, 70}, false}, {{130, 70}, true}}},
      {"Radial360", 0, true, 1.0f, {{{52, 52}, true}, {{148, 52}, true}, {{52, 148}, true}, {{148, 148}, true}}},
      {"Radial360", 0, true, 0.0f, {{{100, 100}, false}, {{70, 70}, false}}},
      {"Radial360", 1, true, 0.25f, {{{130, 70}, true}, {{130, 130}, false}, {{70, 70}, false}}},  // from the right
      // Standing on the bottom edge, clockwise from the left: half of it is the upper left.
      {"Radial180", 0, true, 0.5f, {{{60, 80}, true}, {{140, 80}, false}}},
      {"Radial180", 1, true, 0.5f, {{{80, 130}, true}, {{80, 70}, false}}},  // on the left edge, from the top
      // Around the bottom-left corner, clockwise from straight up.
      {"Radial90", 0, true, 0.5f, {{{60, 120}, true}, {{120, 60}, false}}},
      {"Radial90", 0, false, 0.5f, {{{60, 120}, false}, {{120, 60}, true}}},
  };
  // One runtime serves the whole table; load() puts a new scene in place for each case.
  start(200, 200);
  for (const Case& c : cases) {
    load({box("fill", {{"color", "#ff0000"},
                       {"imageType", "Filled"},
                       {"fillMethod", c.method},
                       {"fillOrigin", c.origin},
                       {"fillClockwise", c.clockwise},
                       {"fillAmount", c.amount}})});
    for (const Probe& p : c.probes)
      EXPECT_EQ(inked(p.at.x, p.at.y), p.ink) << c.method << " origin " << c.origin << (c.clockwise ? " cw " : " ccw ")
                                              << c.amount << " at (" << p.at.x << ", " << p.at.y << ")";
  }
}

// Starts from an empty fill, so the ink seen later can come only from the setter. Half of the 100
// px box from the bottom is y 50 to 99, hence a height of 50.
TEST_F(RenderTest, FillAmountSetInCodeShowsNextFrame) {
  start(200, 200);
  load({box("bucket", {{"color", "#ffffff"}, {"imageType", "Filled"}, {"fillMethod", "Vertical"}, {"fillAmount", 0}})});
  EXPECT_EQ(inkBounds().w, 0);
  node("Canvas/bucket").getComponent<Image>()->setFillAmount(0.5f);
  frame();
  EXPECT_EQ(inkBounds(), (Rect{50, 50, 100, 50}));
}

// Both boxes cover the same pixels, so the colour at the centre names the one drawn last. Moving
// green to index 0 makes red the later sibling.
TEST_F(RenderTest, LaterSiblingsAndHigherCanvasesDrawOnTop) {
  start(200, 200);
  load({box("red", {{"color", "#ff0000"}}), box("green", {{"color", "#00ff00"}})});
  EXPECT_EQ(pixel(100, 100), (std::array{0, 255, 0, 255}));
  node("Canvas/green").setSiblingIndex(0);
  frame();
  EXPECT_EQ(pixel(100, 100), (std::array{255, 0, 0, 255}));

  // A second canvas with a lower sorting order goes under, whatever its place among the roots.
  engine::Scene* scene = rt->scenes().activeScene();
  auto under = std::make_unique<Node>("Under");
  // The order is below that of the loaded canvas, while this root is added after it. Were root
  // order to decide, blue would cover the centre.
  under->addComponent<engine::Canvas>()->sortingOrder = -1;
  under->layout().sizeDelta = {200, 200};
  Node* blue = under->addChild(std::make_unique<Node>("blue"));
  blue->addComponent<Image>()->color = {0, 0, 1, 1};
  blue->layout().anchorMin = {0, 0};
  blue->layout().anchorMax = {1, 1};
  // With anchors at opposite corners the size is relative to the parent, so zero means filling it
  // exactly.
  blue->layout().sizeDelta = {0, 0};
  scene->addRoot(std::move(under));
  frame();
  EXPECT_EQ(pixel(100, 100), (std::array{255, 0, 0, 255}));
  // This point lies outside the 50 to 150 boxes, which shows that the lower canvas was drawn and
  // not merely skipped.
  EXPECT_EQ(pixel(10, 10), (std::array{0, 0, 255, 255}));
}

TEST_F(RenderTest, HiddenNodesAndTheirChildrenDrawNothing) {
  start(200, 200);
  Json parent = box("parent", {{"color", "#ff0000"}});
  // Offset by 80 from the parent's centre, the child covers 170 to 190, clear of the parent's 50
  // to 150. Ink at (180, 180) is therefore the child's own.
  parent["children"] = {box("child", {{"color", "#00ff00"}}, {{"size", {20, 20}}, {"pos", {80, 80}}})};
  load({parent});
  EXPECT_TRUE(inked(100, 100));
  EXPECT_TRUE(inked(180, 180));
  node("Canvas/parent").setActive(false);
  frame();
  EXPECT_EQ(inkBounds().w, 0);
}

// Nested groups multiply: white under one 0.5 group over black gives 255 x 0.5, about 128, and
// under two 255 x 0.25, about 64. The tolerance of 2 leaves room for rounding in the blend.
TEST_F(RenderTest, CanvasGroupAlphaMultipliesDownTheTree) {
  start(200, 200);
  Json outer = {{"name", "outer"},
                {"rect", {{"anchors", {0, 0, 1, 1}}, {"size", {0, 0}}}},
                {"components", {{{"type", "CanvasGroup"}, {"alpha", 0.5}}}},
                {"children", {box("half", {{"color", "#ffffff"}}, {{"size", {20, 20}}, {"pos", {-50, 0}}})}}};
  Json inner = {{"name", "inner"},
                {"components", {{{"type", "CanvasGroup"}, {"alpha", 0.5}}}},
                {"children", {box("quarter", {{"color", "#ffffff"}}, {{"size", {20, 20}}})}}};
  outer["children"].push_back(inner);
  load({outer});
  EXPECT_NEAR(pixel(50, 100)[0], 128, 2);
  EXPECT_NEAR(pixel(100, 100)[0], 64, 2);
}

TEST_F(RenderTest, RotationScaleAndPreserveAspectShapeTheImage) {
  start(200, 200);
  // Scale halves the side to 50, and half the diagonal is 50 / 1.414, about 35. Without the
  // rotation the square would end 25 px out, so a probe at 32 would miss and one at (22, 22) would
  // hit, the reverse of what is checked.
  load({box("turned", {{"color", "#ffffff"}}, {{"size", {100, 100}}, {"rotation", 45}, {"scale", {0.5, 0.5}}})});
  // A 50 x 50 diamond: its tips reach 35 px out on the axes, its corners' box is empty.
  EXPECT_TRUE(inked(100 + 32, 100));
  EXPECT_TRUE(inked(100, 100 - 32));
  EXPECT_FALSE(inked(100 + 22, 100 + 22));

  // A 2:1 sprite in a square keeps its shape, centred as the pivot is.
  std::vector<std::uint8_t> white(2 * 1 * 4, 255);
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->texture = video->device().createTexture(2, 1, white.data());
  sprite->width = 2;
  sprite->height = 1;
  load({box("picture", {{"color", "#ffffff"}, {"preserveAspect", true}})});
  // The sprite is built in memory, so it is set on the component after loading and needs another
  // frame to show.
  node("Canvas/picture").getComponent<Image>()->sprite = sprite;
  frame();
  // A 2:1 shape in a 100 px square is 100 x 50, leaving 25 px free above and below, so it starts
  // at y 75.
  EXPECT_EQ(inkBounds(), (Rect{50, 75, 100, 50}));
}

// The red border should stay 2 px wide at any panel size: red at x 20 and 21, green by 23, green
// still at 176 and red again at 179. Plain stretching would enlarge a texel 20 times across.
TEST_F(RenderTest, SlicedImagesKeepTheirBorderAtItsSizeAndStretchTheMiddle) {
  start(200, 200);
  // 8 x 8: a red border 2 texels wide around green.
  std::vector<std::uint8_t> rgba(8 * 8 * 4, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool edge = x < 2 || x >= 6 || y < 2 || y >= 6;
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y * 8 + x) * 4];
      p[0] = edge ? 255 : 0, p[1] = edge ? 0 : 255, p[2] = 0;
    }
  const auto sprite = rt->resources().spriteFromPixels(8, 8, rgba.data(), "framed");
  // 160 x 40 at the centre: x 20..180, y 80..120.
  load({box("panel", {{"color", "#ffffff"}, {"imageType", "Sliced"}, {"sliceBorder", 2}}, {{"size", {160, 40}}})});
  node("Canvas/panel").getComponent<Image>()->sprite = sprite;
  frame();
  const std::array red{255, 0, 0, 255}, green{0, 255, 0, 255};
  EXPECT_EQ(pixel(20, 100), red);
  EXPECT_EQ(pixel(21, 100), red);
  EXPECT_EQ(pixel(23, 100), green) << "stretched, the border would be 40 px wide";
  EXPECT_EQ(pixel(176, 100), green);
  EXPECT_EQ(pixel(179, 100), red);
  EXPECT_EQ(pixel(100, 80), red);
  EXPECT_EQ(pixel(100, 83), green);
  EXPECT_EQ(pixel(100, 119), red);
  EXPECT_EQ(pixel(20, 80), red);
  // A rect narrower than two borders shares it out: still no green on a 3 px wide strip.
  node("Canvas/panel").setSize({3, 40});
  frame();
  EXPECT_EQ(pixel(100, 100)[1], 0);
}

TEST_F(RenderTest, FullScreenSpriteAtHalfScaleSamplesTheRightTexels) {
  // Reference-sized art on a half-sized screen: a texel step of 2, where SDL's software
  // triangle filler samples garbage; drawn as a rectangle it is exact.
  start(540, 960);
  const int w = 1080, h = 1920;
  std::vector<std::uint8_t> gradient(static_cast<std::size_t>(w) * h * 4, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &gradient[(static_cast<std::size_t>(y) * w + x) * 4];
      // Red encodes the column and green the row, so a pixel's colour tells which texel it was
      // sampled from.
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = 0;
    }
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->texture = video->device().createTexture(w, h, gradient.data());
  sprite->width = w;
  sprite->height = h;
  // The reference equals the art's size, giving a canvas scale of 0.5 on this screen; the full
  // anchors with zero size make the image cover it.
  load({box("bg", {{"color", "#ffffff"}}, {{"anchors", {0, 0, 1, 1}}, {"size", {0, 0}}})}, {1080, 1920});
  node("Canvas/bg").getComponent<Image>()->sprite = sprite;
  frame();
  int worst = 0;
  for (int y = 5; y < 960; y += 37)
    for (int x = 5; x < 540; x += 23) {
      const auto p = pixel(static_cast<float>(x), static_cast<float>(y));
      // Screen x 51 should show texel 102, and 102 * 255 / 1080 equals 51 * 255 / 540, both 24.
      // Green uses 959 - y because the texture's first row lands at the top of the screen. The
      // slack of 2 covers rounding and a neighbouring texel.
      worst = std::max({worst, std::abs(p[0] - x * 255 / 540), std::abs(p[1] - (959 - y) * 255 / 960)});
    }
  EXPECT_LE(worst, 2);
}

TEST_F(RenderTest, UnrotatedPicturesLandOnWholePixelsAndAreCopiedOneToOne) {
  start(200, 200);
  std::vector<std::uint8_t> stripes;  // columns of one pixel: any filtering would smear them
  // Red alternates between 60 and 255 by column while green and blue stay full, so the darker
  // columns count as ink too.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) stripes.insert(stripes.end(), {std::uint8_t(x % 2 ? 255 : 60), 255, 255, 255});
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->texture = video->device().createTexture(30, 20, stripes.data());
  sprite->width = 30;
  sprite->height = 20;
  // Anchors and pivot at the bottom left make the position a direct screen offset; 10.4 and 20.6
  // should snap to 10 and 21.
  load({box("picture", {{"color", "#ffffff"}},
            {{"anchors", {0, 0, 0, 0}}, {"pivot", {0, 0}}, {"pos", {10.4, 20.6}}, {"size", {30, 20}}})});
  node("Canvas/picture").getComponent<Image>()->sprite = sprite;
  frame();
  engine::DrawList list;
  // Checks the geometry itself, since a rasteriser could hide fractional corners by rounding them
  // on its own.
  engine::buildDrawList(rt->scenes(), {200, 200}, nullptr, list);
  for (const engine::Vertex& v : list.vertices) {
    EXPECT_EQ(v.position.x, std::round(v.position.x));
    EXPECT_EQ(v.position.y, std::round(v.position.y));
  }
  EXPECT_EQ(inkBounds(), (Rect{10, 21, 30, 20}));
  for (int x = 10; x < 40; ++x) EXPECT_EQ(pixel(static_cast<float>(x), 30)[0], (x - 10) % 2 ? 255 : 60) << x;
}

Json label(const std::string& text, Json extra = Json::object(), Json rect = {{"size", {180, 60}}}) {
  Json t = {{"type", "Text"}, {"text", text}, {"fontSize", 24}, {"color", "#ffffff"}};
  // Keys in `extra` overwrite the defaults above, so a test may change the font size or colour as
  // well as add properties.
  t.update(extra);
  return {{"name", "label"}, {"rect", std::move(rect)}, {"components", {t}}};
}

// The 180 px rect leaves a 10 px margin, so ink starting before x 20 or reaching above y 180 hugs
// that side. Centred text must do neither.
TEST_F(RenderTest, LabelsSitInTheirRectByAlignment) {
  start(200, 200);
  for (const auto& [anchor, nearLeft, nearTop] :
       {std::tuple{"UpperLeft", true, true}, std::tuple{"LowerRight", false, false},
        std::tuple{"MiddleCenter", false, false}}) {
    load({label("Moo", {{"alignment", anchor}}, {{"size", {180, 180}}})});  // the rect spans 10..190
    const Rect ink = inkBounds();
    ASSERT_GT(ink.w, 0) << anchor;
    EXPECT_EQ(ink.x < 20, nearLeft) << anchor;
    EXPECT_EQ(ink.y + ink.h > 180, nearTop) << anchor;
    // The anchor is a C string; wrapping it compares the characters rather than the pointers.
    if (std::string(anchor) == "LowerRight") {
      EXPECT_GT(ink.x + ink.w, 180);
      EXPECT_LT(ink.y, 25);  // the line's descent lies below the glyphs' baseline
    }
    if (std::string(anchor) == "MiddleCenter") {
      EXPECT_NEAR(ink.x + ink.w / 2, 100, 3);
    }
  }
}

TEST_F(RenderTest, LabelIsLaidOutOnceUntilItChanges) {
  start(200, 200);
  load({label("00:12")});
  // Taken after load() has drawn once. Comparing against this value avoids assuming how many
  // layouts the first frame needs.
  const int afterFirst = video->text().layoutCount();
  frame();
  frame();
  EXPECT_EQ(video->text().layoutCount(), afterFirst);
  // Written straight to the field with no notification, so the change has to be noticed when the
  // next frame is drawn. One more layout, not two, is expected.
  node("Canvas/label").getComponent<engine::Text>()->text = "00:13";
  frame();
  EXPECT_EQ(video->text().layoutCount(), afterFirst + 1);
}

TEST_F(RenderTest, CyrillicLabelDrawsInk) {
  start(200, 200);
  load({label("Мое время: ")});
  const Rect ink = inkBounds();
  // The trailing space leaves no ink, so the width comes from the visible characters; blank output
  // would give 0.
  EXPECT_GT(ink.w, 100);
  EXPECT_GT(ink.h, 12);
}

// Uses the drawn glyphs as the map: link and body text have different colours, and linkAt() must
// agree at each fully coloured pixel. Blended pixels at glyph edges match neither colour and are
// skipped.
TEST_F(RenderTest, LinkUnderPointAnswersOnlyOverTheLinkText) {
  for (const int scale : {1, 2}) {  // the canvas scale maps screen points into the label's pixels
    start(400 * scale, 200 * scale);
    load({label("Read the <link=https://example.org/policy><#0099ff>privacy policy</color></link> now",
                {{"richText", true}, {"alignment", "MiddleLeft"}}, {{"size", {380, 60}}, {"pos", {4, 30}}})},
         {400, 200});
    const auto* text = node("Canvas/label").getComponent<engine::Text>();
    const Vec2 size = video->device().outputSize();
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(rt->readScreenPixels({0, 0, size.x, size.y}, p));
    int blueHits = 0, whiteHits = 0, misses = 0;
    Vec2 onLink{};
    for (int row = 0; row < static_cast<int>(size.y); ++row)
      for (int x = 0; x < static_cast<int>(size.x); ++x) {
        const std::uint8_t* c = &p[(static_cast<std::size_t>(row) * static_cast<int>(size.x) + x) * 4];
        // The centre of the pixel in y-up screen points: row 0 on a 200 px high screen becomes y
        // 199.5.
        const Vec2 at{x + 0.5f, size.y - 1 - row + 0.5f};
        if (c[0] == 0 && c[1] == 0x99 && c[2] == 0xff) {  // the link's own glyphs
          ++blueHits;
          onLink = at;
          // The comparison yields 0 or 1, so wrong answers are counted and reported once instead
          // of failing pixel by pixel.
          misses += text->linkAt(at) != "https://example.org/policy";
        } else if (c[0] == 255 && c[1] == 255 && c[2] == 255) {  // the body's glyphs
          ++whiteHits;
          misses += text->linkAt(at) != "";
        }
      }
    // Doubling the scale quadruples the glyph area, so the minimum grows with its square: 50, then
    // 200. It also keeps the test from passing when no text was drawn.
    EXPECT_GT(blueHits, 50 * scale * scale);
    EXPECT_GT(whiteHits, 50 * scale * scale);
    EXPECT_EQ(misses, 0) << "scale " << scale;
    EXPECT_EQ(text->linkAt({5, 5}), "");
    EXPECT_EQ(text->linkAt({-100, 100}), "");
    // A tap is matched against the frame on screen, even if the label has moved since.
    node("Canvas/label").layout().anchoredPosition.x += 150;
    EXPECT_EQ(text->linkAt(onLink), "https://example.org/policy");
  }
}

TEST_F(RenderTest, CentredNodeStaysCentredOnLandscapeAndPortraitScreens) {
  for (const auto& [w, h] : {std::pair{960, 540}, std::pair{540, 960}, std::pair{1080, 1920}}) {
    start(w, h);
    // Built by hand because load() has no parameter for matchWidthOrHeight.
    Json canvas = {
        {"name", "Canvas"},
        {"components", {{{"type", "Canvas"}, {"referenceResolution", {1080, 1920}}, {"matchWidthOrHeight", 0.5}}}},
        {"children",
         {box("centre", {{"color", "#ff0000"}}),
          label("Moolark", Json::object(), {{"size", {600, 100}}, {"pos", {0, 300}}})}}};
    std::string error;
    ASSERT_TRUE(rt->scenes().loadSceneFromJson({{"nodes", {canvas}}}, "render.json", &error)) << error;
    frame();
    EXPECT_EQ(pixel(w / 2.0f, h / 2.0f), (std::array{255, 0, 0, 255})) << w << "x" << h;
    const Rect ink = inkBounds();
    // The box and the label share the same horizontal centre, so their joint bounds must be
    // centred too, whatever the scale.
    EXPECT_NEAR(ink.x + ink.w / 2, w / 2.0f, 2) << w << "x" << h;  // the box and the label above it
  }
}

TEST_F(RenderTest, WorldSpritesLandOnTheirPixelsAtDepthZeroAndShrinkFurtherAway) {
  start(200, 200);
  // Centre (40, 45) and size 10, so it covers x 35 to 45 and y 40 to 50, inside the area the world
  // sprite takes below.
  load({box("cover", {{"color", "#00ff00"}}, {{"size", {10, 10}}, {"pos", {-60, -55}}})});
  std::vector<std::uint8_t> rgba(40 * 20 * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  Node* n = rt->scenes().activeScene()->addRoot(std::make_unique<Node>("world"));
  auto* sprite = n->addComponent<engine::SpriteRenderer>();
  sprite->sprite = rt->resources().spriteFromPixels(40, 20, rgba.data(), "red");
  // At depth zero one world unit is one pixel from the bottom left, and the 40 x 20 sprite is
  // centred on its position: x 30 to 70, y 40 to 60.
  n->setLocalPosition({50, 50, 0});
  frame();
  // The canvas draws over world space: its little green box sits on the sprite.
  node("Canvas/cover").setActive(false);
  frame();
  EXPECT_EQ(inkBounds(), (Rect{30, 40, 40, 20}));
  node("Canvas/cover").setActive(true);
  frame();
  EXPECT_EQ(pixel(40, 45), (std::array{0, 255, 0, 255}));
  EXPECT_EQ(pixel(60, 55), (std::array{255, 0, 0, 255}));

  // As far behind the screen as the eye stands before it: half the size, halfway to the centre.
  node("Canvas/cover").setActive(false);
  // Twice the eye's distance halves sizes and offsets from the centre: 100 + (50 - 100) / 2 = 75.
  // A 20 x 10 picture centred there starts at (65, 70).
  n->setLocalPosition({50, 50, engine::MainCamera{{200, 200}}.eyeDistance()});
  frame();
  const Rect far = inkBounds();
  EXPECT_NEAR(far.x, 65, 1);
  EXPECT_NEAR(far.y, 70, 1);
  EXPECT_NEAR(far.w, 20, 1);
  EXPECT_NEAR(far.h, 10, 1);

  sprite->enabled = false;
  frame();
  EXPECT_EQ(inkBounds().w, 0);

  // Far larger than the screen (cut to it before drawing): still every pixel, edges included.
  sprite->enabled = true;
  n->setLocalPosition({100, 100, 0});
  // The 40 x 20 sprite becomes 200000 x 100000 px around the screen's centre, so its own edges are
  // far outside and the ink must fill the screen exactly.
  n->setLocalScale({5000, 5000, 1});
  frame();
  EXPECT_EQ(inkBounds(), (Rect{0, 0, 200, 200}));
  EXPECT_EQ(pixel(0, 0), (std::array{255, 0, 0, 255}));
  EXPECT_EQ(pixel(199, 199), (std::array{255, 0, 0, 255}));
}

}  // namespace
