// The shipped policy scene: its texts in every language, the layout for each screen shape,
// touch targets of at least 48 dp, and the hint filled by the localising components.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"
#include "platform/sdl/HeadlessVideo.h"
#include "policy/PolicyView.h"
#include "support/TestSupport.h"

namespace {

using testsupport::LogLines;

// Loads the policy scene in a real runtime for one language and screen size. A failure here is
// recorded with EXPECT, since gtest's ASSERT macros can't be used in a constructor.
struct Shipped {
  Shipped(const std::string& language, engine::Vec2 screen) {
    std::string error;
    video = platform::HeadlessVideo::create(static_cast<int>(screen.x), static_cast<int>(screen.y),
                                            std::string(MOOLARK_ASSET_DIR) + "/fonts", &error);
    EXPECT_TRUE(video) << error;
    engine::RuntimeServices services;
    // The services are filled before the runtime is built from them; a failed create leaves video
    // null, hence the guard.
    if (video) video->attach(services);
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    config.screenSize = screen;
    config.language = language;
    rt = std::make_unique<engine::Runtime>(config, services);
    // The registry is shared by the whole process and this runs for every Shipped, so registering
    // the same types repeatedly has to be harmless. It comes before the load, which needs the
    // types.
    registerGameTypes(engine::TypeRegistry::global());
    rt->scenes().setBuildList({"scenes/policy.json", "scenes/menu.json"});
    EXPECT_TRUE(rt->scenes().loadSceneNow(0, &error)) << error;
    for (int i = 0; i < 2; ++i) rt->runFrame(1.0f / 60.0f);
  }
  // A wrong path throws with its name, which gtest reports as a failure of the test, so callers
  // can use the reference without a null check.
  engine::Node& node(const std::string& path) {
    engine::Node* n = rt->scenes().activeScene()->findPath(path);
    if (!n) throw std::runtime_error("no node " + path);
    return *n;
  }
  std::string text(const std::string& path) { return node(path).getComponent<engine::Text>()->text; }

  // Members are destroyed in reverse order, so the runtime goes first, while the video behind its
  // services still exists. Keep video declared above rt.
  std::unique_ptr<platform::HeadlessVideo> video;
  std::unique_ptr<engine::Runtime> rt;
};

}  // namespace

TEST(PolicySceneDataTest, EveryLanguageFillsEveryTextWithoutAMissingKey) {
  for (const char* language :
       {"English", "Russian", "ChineseSimplified", "Japanese", "German", "Portuguese", "Korean"}) {
    // Created before the scene is loaded, so that messages logged during loading are there for the
    // checks below.
    LogLines log;
    Shipped s(language, {540, 960});
    const std::string at = "Canvas/policy/portrait";
    for (const char* label : {"/hint", "/panel/header", "/panel/body", "/panel/ok/label"})
      EXPECT_FALSE(s.text(at + label).empty()) << language << label;
    EXPECT_NE(s.text(at + "/panel/body").find("<link=https://"), std::string::npos) << language;
    EXPECT_FALSE(log.contains("Не найден ключ")) << language;
    EXPECT_FALSE(log.contains("DTextSource")) << language;
    // The hint comes from the "Localization" texts, through the source made on demand.
    EXPECT_NE(s.rt->scenes().activeScene()->find("Auto_DLocalizationManager"), nullptr);
  }
  // The loop only proves that texts are present, not that they are in the right language; these
  // exact words do that for one language.
  Shipped russian("Russian", {540, 960});
  EXPECT_EQ(russian.text("Canvas/policy/portrait/panel/ok/label"), "ОК");
  EXPECT_EQ(russian.text("Canvas/policy/portrait/hint"), "Попроси взрослого прочитать это");
}

TEST(PolicySceneDataTest, EachScreenShapeGetsItsLayoutWithFingerSizedTargets) {
  struct Case {
    engine::Vec2 screen;
    const char* layout;
  };
  const Case cases[] = {
      {{540, 960}, "portrait"}, {{1080, 2400}, "portrait"}, {{1536, 2048}, "portrait"}, {{1920, 1080}, "landscape"}};
  for (const Case& c : cases) {
    for (const char* language : {"English", "German", "Japanese"}) {
      Shipped s(language, c.screen);
      const std::string size = std::to_string(static_cast<int>(c.screen.x)) + "x" +
                               std::to_string(static_cast<int>(c.screen.y)) + " " + language;
      const std::string at = std::string("Canvas/policy/") + c.layout;
      ASSERT_TRUE(s.node(at).activeInHierarchy()) << size;
      // The shorter side counts as 360 dp: 540x960 gives 1.5 px per dp, so 48 dp is 72 px, and
      // 1920x1080 gives 3, so 144 px.
      const float dp = std::min(c.screen.x, c.screen.y) / 360.0f;
      const engine::Rect ok = s.node(at + "/panel/ok").worldRect();
      EXPECT_GE(std::min(ok.w, ok.h), 48 * dp) << size;
      // Everything of the window stays on screen, and OK below the body.
      const engine::Rect panel = s.node(at + "/panel").worldRect();
      EXPECT_GE(panel.x, 0) << size;
      EXPECT_LE(panel.x + panel.w, c.screen.x) << size;
      const engine::Rect body = s.node(at + "/panel/body").worldRect();
      // The y axis points up: the body's lower edge must not be below the top edge of OK.
      EXPECT_GE(body.y, ok.y + ok.h) << size;

      // The link answers a finger over at least 48 dp up and down, inside the body.
      const auto& label = *s.node(at + "/panel/body").getComponent<engine::Text>();
      // The value -1 marks an edge not yet found, and a column of 0 means no link was hit.
      float linkTop = -1, linkBottom = -1, column = 0;
      for (float y = body.y; y < body.y + body.h && linkTop < 0; y += 2)
        for (float x = body.x; x < body.x + body.w; x += 4)
          if (!label.linkAt({x, y}).empty()) {
            // Eight pixels right of the first hit in the row, so that the next scan runs inside
            // the link and not along its left edge.
            column = x + 8;
            break;
          }
      ASSERT_GT(column, 0) << size << ": no link drawn";
      // Walks up that column pixel by pixel, now asking for a target of 48 dp. The first hit
      // becomes the bottom and the last one the top; rows outside the body are not tried, so reach
      // beyond it doesn't count.
      for (float y = body.y; y < body.y + body.h; y += 1) {
        if (label.linkAt({column, y}, 48 * dp).empty()) continue;
        if (linkBottom < 0) linkBottom = y;
        linkTop = y;
      }
      // Both end rows count, hence the + 1: hits from 300 to 371 make 72 px, exactly 48 dp at
      // 540x960. The 2 px of slack allow for edges that fall between sampled rows.
      EXPECT_GE(linkTop - linkBottom + 1, 48 * dp - 2) << size;
    }
  }
}
