// The measure of touch targets on a tree dump (TreeDump.h), on small dumps made here; every
// shipped scene is measured with it on every screen shape by ScreenShapesTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TreeDump.h"

using treedump::Json;
using treedump::TypeRoles;

namespace {
const auto measure = treedump::touchTargetFailures;
}  // namespace

TEST(TouchTargetsTest, MeasuresWhatReachesAReceiverAndFindsSmallOrOverlappingOnes) {
  // 720 px short side: 1 dp = 2 px. A button whose picture is a child, a bare picture (no
  // receiver), a picture that takes no rays, and two teats' relays 10 px into each other.
  auto node = [](const std::string& path, Json rect, Json components) {
    return Json{{"path", path}, {"rect", rect}, {"components", components}};
  };
  auto rect = [](float x, float y, float w, float h) { return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}}; };
  const Json image = {{"type", "Image"}, {"raycastTarget", true}};
  const Json dump = {{"screen", {{"w", 720}, {"h", 1280}}},
                     {"nodes",
                      {node("Canvas", rect(0, 0, 720, 1280), {{{"type", "Canvas"}}}),
                       node("Canvas/small", rect(10, 10, 80, 200), {{{"type", "Button"}}}),
                       node("Canvas/small/picture", rect(10, 10, 80, 200), {image}),
                       node("Canvas/big", rect(100, 10, 96, 96), {image, {{"type", "Button"}}}),
                       node("Canvas/edge", rect(680, 10, 96, 96), {image, {{"type", "Button"}}}),
                       node("Canvas/plain", rect(300, 10, 10, 10), {image}),
                       node("Canvas/deaf", rect(300, 10, 10, 10),
                            {{{"type", "Image"}, {"raycastTarget", false}}, {{"type", "Button"}}}),
                       node("Canvas/teat1", rect(300, 300, 110, 200), {image, {{"type", "dugMoverHandler"}}}),
                       node("Canvas/teat2", rect(400, 300, 110, 200), {image, {{"type", "dugMoverHandler"}}}),
                       node("Loose/button", rect(0, 0, 10, 10), {image, {{"type", "Button"}}})}}};
  const auto failures = measure(dump, TypeRoles(), "fixture");
  ASSERT_EQ(failures.size(), 3u) << failures[0];
  EXPECT_NE(failures[0].find("'Canvas/edge' is 20.0 x 48.0 dp on screen (40 x 96 px)"), std::string::npos)
      << failures[0];
  EXPECT_NE(failures[1].find("'Canvas/small' is 40.0 x 100.0 dp"), std::string::npos) << failures[1];
  EXPECT_NE(failures[2].find("'Canvas/teat1' and 'Canvas/teat2' overlap"), std::string::npos) << failures[2];

  // A 112 px banner at the bottom: a button of the game under it is reported, one of a canvas
  // drawn over the banner (a share sheet) and the banner itself are not; nor is an animal whose
  // legs stand behind it, nor a teat (no button) with 48 dp above it, while one with less is.
  auto withBanner = [&](bool bannerShown) {
    Json d = {{"screen", {{"w", 720}, {"h", 1280}}},
              {"nodes",
               {node("Canvas", rect(0, 112, 720, 1168), {{{"type", "Canvas"}}}),
                node("Canvas/play", rect(300, 100, 120, 120), {image, {{"type", "Button"}}}),
                node("Canvas/animal", rect(0, 60, 500, 600), {image, {{"type", "AnimalLife"}}}),
                node("Canvas/teat", rect(520, 90, 96, 118), {image, {{"type", "dugMoverHandler"}}}),
                node("Canvas/low", rect(620, 90, 96, 110), {image, {{"type", "dugMoverHandler"}}}),
                node("Sheet", rect(0, 0, 720, 1280), {{{"type", "Canvas"}, {"sortingOrder", 32000}}}),
                node("Sheet/close", rect(600, 20, 100, 100), {image, {{"type", "Button"}}}),
                node("TestAds", rect(0, 0, 720, 1280), {{{"type", "Canvas"}, {"sortingOrder", 30000}}}),
                node("TestAds/banner", rect(0, 0, 720, 112), {image, {{"type", "Button"}}})}}};
    d["nodes"][8]["visible"] = bannerShown;
    return measure(d, TypeRoles(), "banner");
  };
  const auto under = withBanner(true);
  ASSERT_EQ(under.size(), 2u) << under[0];
  EXPECT_NE(under[0].find("'Canvas/low' lies under the banner (90..200 px from the bottom; the banner is 112 px)"),
            std::string::npos)
      << under[0];
  EXPECT_NE(under[1].find("'Canvas/play' lies under the banner (100..220 px from the bottom; the banner is 112 px)"),
            std::string::npos)
      << under[1];
  EXPECT_TRUE(withBanner(false).empty()) << "no banner shown, nothing is under it";
}
