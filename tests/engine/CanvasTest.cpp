/*
 * Checks canvas scaling and aspect-ratio fitting by comparing world rectangles with numbers worked
 * out by hand. Both suites splice a mode name into a small JSON scene, load it through the shared
 * fixture, run one frame and then measure. One sets the screen size after loading and the other
 * before, so the layout has to come out right in either order. Tolerances are in pixels, apart
 * from the one on the scale factor.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/Ui.h"

using namespace engine;
using enginetest::CoreTest;

namespace {

// The scale is screen pixels per reference unit. The mode comes last so that a case can leave it
// out and get the default.
struct ScreenCase {
  Vec2 screen;
  float scale;
  const char* mode = "MatchWidthOrHeight";
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failing case readable.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.screen.x << "x" << c.screen.y << " " << c.mode; }

class CanvasScale : public CoreTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CanvasScale, FitsTheReferenceLayoutToTheScreen) {
  // The raw string is cut in two around the mode name, which has to land between the quotes of
  // "screenMatchMode".
  load(std::string(R"({"nodes":[{"name":"Canvas","components":[{"type":"Canvas","referenceResolution":[1080,1920],
     "screenMatchMode":")") +
       GetParam().mode + R"("}],
     "children":[{"name":"centre","rect":{"anchors":[0.5,0.5,0.5,0.5],"size":[100,100]}},
                 {"name":"corner","rect":{"anchors":[1,1,1,1],"pivot":[1,1],"size":[100,100]}}]}]})");
  rt.setScreenSize(GetParam().screen);
  frame();
  const Vec2 s = GetParam().screen;
  EXPECT_NEAR(rt.scenes().activeScene()->findPath("Canvas")->getComponent<Canvas>()->scaleFactor(), GetParam().scale,
              1e-4f);
  const Vec3 c = node("Canvas/centre").worldPosition();
  EXPECT_NEAR(c.x, s.x / 2, 1e-2f);
  EXPECT_NEAR(c.y, s.y / 2, 1e-2f);
  const Rect r = node("Canvas/corner").worldRect();  // pinned to the top-right corner
  EXPECT_NEAR(r.x + r.w, s.x, 1e-2f);
  EXPECT_NEAR(r.y + r.h, s.y, 1e-2f);
  // The size is in reference units: on a 540x960 screen the 100 units become 50 pixels.
  EXPECT_NEAR(r.w, 100 * GetParam().scale, 1e-2f);
}

// For 1000x1000 the ratios are 1000/1080 = 0.9259 and 1000/1920 = 0.5208, and the square root of
// their product is 0.6944. For 1920x1080 they are 1.7778 and 0.5625, whose product is 1. Expand
// takes the smaller of the two ratios and Shrink the larger.
INSTANTIATE_TEST_SUITE_P(Screens, CanvasScale,
                         ::testing::Values(ScreenCase{{1080, 1920}, 1.0f}, ScreenCase{{540, 960}, 0.5f},
                                           ScreenCase{{1920, 1080}, 1.0f},  // the two ratios cancel out
                                           ScreenCase{{1000, 1000}, 0.694444f},
                                           ScreenCase{{1920, 1080}, 0.5625f, "Expand"},
                                           ScreenCase{{1920, 1080}, 1.777778f, "Shrink"}));

}  // namespace

namespace {

struct FitCase {
  const char* mode;
  Vec2 screen;
  Vec2 size;  // expected world size of a 9:16 picture
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.mode << " " << c.screen.x << "x" << c.screen.y; }

class AspectFit : public CoreTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(AspectFit, KeepsThePictureRatioCentredInItsParent) {
  rt.setScreenSize(GetParam().screen);
  // The anchors stretch the node over the whole canvas, so any size other than the parent's comes
  // from the fitter.
  load(std::string(R"({"nodes":[{"name":"Canvas","components":[{"type":"Canvas","screenMatchMode":"Expand"}],
     "children":[{"name":"bg","rect":{"anchors":[0,0,1,1],"size":[0,0]},
       "components":[{"type":"AspectRatioFitter","aspectRatio":0.5625,"aspectMode":")") +
       GetParam().mode + R"("}]}]}]})");
  frame();
  const Rect r = node("Canvas/bg").worldRect();
  EXPECT_NEAR(r.w, GetParam().size.x, 0.5f);
  EXPECT_NEAR(r.h, GetParam().size.y, 0.5f);
  // Whatever sticks out or stays free is shared equally between opposite sides, so the centre does
  // not move.
  EXPECT_NEAR(r.x + r.w / 2, GetParam().screen.x / 2, 0.5f);
  EXPECT_NEAR(r.y + r.h / 2, GetParam().screen.y / 2, 0.5f);
}

// With a ratio of 0.5625, covering 1280x720 keeps the width and needs 1280 / 0.5625 = 2275.56 of
// height; fitting inside keeps the height and gives 720 * 0.5625 = 405 of width. On 1080x2400 the
// full width would give a height of just 1920, so covering goes by the height instead: 2400 *
// 0.5625 = 1350.
INSTANTIATE_TEST_SUITE_P(Modes, AspectFit,
                         ::testing::Values(FitCase{"EnvelopeParent", {1280, 720}, {1280, 2275.56f}},
                                           FitCase{"FitInParent", {1280, 720}, {405, 720}},
                                           FitCase{"EnvelopeParent", {1080, 2400}, {1350, 2400}},
                                           FitCase{"EnvelopeParent", {1080, 1920}, {1080, 1920}}));

}  // namespace
