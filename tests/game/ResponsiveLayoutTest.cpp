// Layouts that follow the screen's shape: the tile grid of the choose scene, the landscape
// rects of the share menu and the licence panel, the game screen's stage, and the shipped choose
// scene on the screens we support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/SceneLoader.h"
#include "engine/Texture.h"
#include "game/Enums.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "platform/desktop/TestAdNetwork.h"
#include "support/TestSupport.h"
#include "ui/LandscapeLayout.h"
#include "ui/TileGrid.h"

using namespace gametest;
using engine::Node;
using engine::Rect;
using engine::Vec2;
using engine::Vec3;

namespace {

/// A `w` x `h` area at the origin holding `n` tiles laid out by a TileGrid.
Json gridScene(float w, float h, int n, float maxTile) {
  Json tiles = Json::array();
  for (int i = 0; i < n; ++i) tiles.push_back({{"name", "t" + std::to_string(i)}});
  return {{"nodes",
           {{{"name", "area"},
             {"rect", {{"anchors", {0, 0, 0, 0}}, {"pivot", {0, 0}}, {"size", {w, h}}}},
             {"components", {{{"type", "TileGrid"}, {"spacing", 20}, {"maxTileSize", maxTile}}}},
             {"children", tiles}}}}};
}

bool overlap(const Rect& a, const Rect& b) {
  return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0.01f &&
         std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.01f;
}

}  // namespace

// The tile is the smaller of the width share and the height share after 20 between neighbours. At
// 1000 x 400 three columns give (1000 - 40) / 3 = 320, while two give (400 - 20) / 2 = 190 and one
// gives 120, so three win. At 800 x 800 two columns give 390 and the others about 253. At 400 x
// 1300 one column is bounded by the width, 400, rather than by 420.
TEST(TileGridTest, PicksTheColumnsThatMakeTheTilesLargestAndCentresEveryRow) {
  const struct {
    const char* what;
    float w, h;
    int n;
    float maxTile;
    int columns;
    float tile;
  } cases[] = {
      {"wide: a row", 1000, 400, 3, 0, 3, 320},
      {"tall and narrow: a column", 400, 1300, 3, 0, 1, 400},
      {"square: two and one", 800, 800, 3, 0, 2, 390},
      {"the limit", 1000, 400, 3, 200, 3, 200},
      {"one tile", 500, 300, 1, 0, 1, 300},
  };
  for (const auto& c : cases) {
    // The grid is read with no frame in between, so the layout must be in place as soon as the
    // World has been built.
    World w(gridScene(c.w, c.h, c.n, c.maxTile));
    const TileGrid& grid = *w.node("area").getComponent<TileGrid>();
    EXPECT_EQ(grid.columns(), c.columns) << c.what;
    EXPECT_NEAR(grid.tileSize(), c.tile, 1e-3f) << c.what;
    // Start values beyond any tile, so the first one sets both ends of the block.
    float top = -1e9f, bottom = 1e9f;
    for (int i = 0; i < c.n; ++i) {
      const Rect r = w.node("area/t" + std::to_string(i)).worldRect();
      EXPECT_NEAR(r.w, c.tile, 1e-3f) << c.what;
      EXPECT_NEAR(r.h, c.tile, 1e-3f) << c.what;
      EXPECT_GE(r.x, -1e-3f) << c.what;
      EXPECT_LE(r.x + r.w, c.w + 1e-3f) << c.what;
      top = std::max(top, r.y + r.h), bottom = std::min(bottom, r.y);
      // Comparing with the earlier tiles alone covers each pair once.
      for (int j = 0; j < i; ++j) EXPECT_FALSE(overlap(r, w.node("area/t" + std::to_string(j)).worldRect())) << c.what;
    }
    // y counts from the bottom of the area, so equal margins mean bottom = h - top. In the wide
    // case a 320 tile in 400 runs from 40 to 360, and the two add up to 400.
    EXPECT_NEAR(top + bottom, c.h, 1e-2f) << c.what << ": the block is centred";
  }
  // Two and one: the last row's tile stands in the middle, under the gap of the first row.
  World w(gridScene(800, 800, 3, 0));
  // The first row is 390 + 20 + 390, so its gap runs from 390 to 410 and has its middle at 400.
  const Rect last = w.node("area/t2").worldRect();
  EXPECT_NEAR(last.x + last.w / 2, 400, 1e-2f);
  EXPECT_GT(w.node("area/t0").worldRect().y, last.y) << "tiles go row by row from the top";
}

TEST(TileGridTest, FollowsAResizedAreaAndSkipsHiddenTiles) {
  World w(gridScene(1000, 400, 3, 0));
  w.node("area/t1").setActive(false);
  // The new area makes the hidden tile matter: two tiles in one column are bounded by the width,
  // 400, but three would have to shrink to (1000 - 40) / 3 = 320.
  w.node("area").setSize({400, 1000});
  w.frame();
  const TileGrid& grid = *w.node("area").getComponent<TileGrid>();
  EXPECT_EQ(grid.columns(), 1);
  EXPECT_NEAR(grid.tileSize(), 400, 1e-3f) << "two shown tiles in a column";
  // t0 stands one tile and one gap above t2, so no empty place is kept for the hidden t1.
  EXPECT_NEAR(w.node("area/t2").worldRect().y + 400 + 20, w.node("area/t0").worldRect().y, 1e-2f);
}

TEST(LandscapeLayoutTest, AWideParentGivesANodeItsLandscapeRectEvenWhileHiddenAndATallOneItsOwnBack) {
  // The manager sits on the shown root; the panel it lays out is hidden, as a dialog is.
  const Json scene = {
      {"nodes",
       {{{"name", "root"},
         {"rect", {{"anchors", {0, 0, 0, 0}}, {"pivot", {0, 0}}, {"size", {600, 1000}}}},
         {"components",
          {{{"type", "LandscapeLayout"},
            {"rects", {{{"node", "root/dialog/panel"}, {"pos", {-100, 0}}, {"size", {500, 300}}}}}}}},
         {"children",
          {{{"name", "dialog"},
            {"active", false},
            {"rect", {{"anchors", {0, 0, 1, 1}}, {"size", {0, 0}}}},
            {"children", {{{"name", "panel"}, {"rect", {{"pos", {0, 50}}, {"size", {400, 600}}}}}}}}}}}}}};
  World w(scene);
  Node& root = w.node("root");
  Node& panel = w.node("root/dialog/panel");
  panel.setLocalScale({1.5f, 1.5f, 1});  // an animation's, left alone
  EXPECT_EQ(panel.size(), (Vec2{400, 600})) << "portrait: the scene's own rect";
  root.setSize({1000, 600});
  w.frame();
  EXPECT_EQ(panel.size(), (Vec2{500, 300}));
  EXPECT_EQ(panel.layout().anchoredPosition, (Vec2{-100, 0}));
  EXPECT_EQ(panel.localScale().x, 1.5f);
  root.setSize({600, 1000});
  w.frame();
  EXPECT_EQ(panel.size(), (Vec2{400, 600}));
  EXPECT_EQ(panel.layout().anchoredPosition, (Vec2{0, 50}));
}

TEST(ChooseSceneLayoutTest, TilesAreLargeAndApartOnEveryScreenShape) {
  // Before the grid, a tall portrait screen had a row of three 97 dp tiles.
  const Json choose = engine::readSceneFile(std::string(MOOLARK_ASSET_DIR) + "/scenes/choose.json");
  // The shorter side sets the dp, so the 140 dp asked for below are 210 pixels at 540 x 960 and
  // 420 at both 1080 x 2400 and 1920 x 1080.
  for (const Vec2 screen : {Vec2{540, 960}, Vec2{1080, 2400}, Vec2{1536, 2048}, Vec2{1920, 1080}}) {
    WorldOptions options;
    options.screen = screen;
    World w(choose, options);
    w.frame();
    const float dp = std::min(screen.x, screen.y) / 360;
    const std::string where = std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
    std::vector<Rect> tiles;
    for (const char* animal : {"cow", "goat", "sheep"}) {
      const Rect r = w.node(std::string("Canvas/tiles/slot_") + animal + "/tile_" + animal).worldRect();
      EXPECT_GE(std::min(r.w, r.h) / dp, 140) << where << " " << animal;
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= screen.x && r.y + r.h <= screen.y) << where << " " << animal;
      for (const Rect& other : tiles) EXPECT_FALSE(overlap(r, other)) << where << " " << animal;
      EXPECT_FALSE(overlap(r, w.node("Canvas/home").worldRect())) << where << " " << animal;
      // Added after the checks, so a tile is compared with those before it and not with itself.
      tiles.push_back(r);
    }
  }
}

TEST(ShareMenuLayoutTest, TheWholeCardStaysOnScreenAboveTheBannerAndClearOfTheButtons) {
  // The share picture is read from the card as drawn: none of it may lie off screen, under the
  // banner or under a button, on any screen shape (on a square one and a 4:3 tablet held
  // landscape the menu is shown smaller, ShrinkToFit).
  const Json game = shippedGameScene();
  for (const Vec2 screen : {Vec2{540, 960}, Vec2{1080, 2400}, Vec2{1536, 2048}, Vec2{1200, 1920}, Vec2{1080, 1080},
                            Vec2{2048, 1536}, Vec2{1920, 1200}, Vec2{1920, 1080}, Vec2{2400, 1080}}) {
    testsupport::LogLines quiet;
    platform::TestAdNetwork ads(platform::TestAdMode::Fill, {});
    WorldOptions options;
    options.screen = screen;
    options.services.ads = &ads;
    World w(game, options);
    w.frames(2);
    const std::string where = std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
    ASSERT_GT(w.runtime().safeArea().y, 0) << where << ": the banner's strip";
    w.mainController().ShowScreen(Enums::ScreenState::ShareMenu);
    w.frame();
    const Rect card = w.node("Canvas/gameMenu/share_/card/bg_share").worldRect();
    const Rect safe = w.runtime().safeArea();
    EXPECT_TRUE(card.x >= safe.x && card.y >= safe.y && card.x + card.w <= safe.x + safe.w &&
                card.y + card.h <= safe.y + safe.h)
        << where << ": the card at " << card.x << "," << card.y << " " << card.w << "x" << card.h;
    for (const char* button : {"shareButton", "homeButton"})
      EXPECT_FALSE(overlap(card, w.node(std::string("Canvas/gameMenu/share_/") + button).worldRect()))
          << where << " " << button;
    // The picture is the card as drawn, also where a small screen shows the menu smaller.
    ASSERT_NE(w.mainController().tex, nullptr) << where;
    EXPECT_EQ(w.mainController().tex->width(), static_cast<int>(card.w)) << where;
    EXPECT_EQ(w.mainController().tex->height(), static_cast<int>(card.h)) << where;
  }
}

TEST(StageLayoutTest, TheStageFollowsATurnedScreenAndLeavesTheLocalScalesToTheAnimations) {
  const int saved = GlobalStats::GlobalObserver::numeric_value;
  GlobalStats::GlobalObserver::numeric_value = 1;  // the cow: four teats, the widest row
  testsupport::LogLines quiet;
  World w(shippedGameScene());
  w.frames(2);
  Node& body = w.node("Canvas/gameMenu/cow_body");
  Node& teat = w.node("Canvas/gameMenu/cow_teat1");
  const Vec2 portraitAt = body.layout().anchoredPosition;
  EXPECT_EQ(body.layout().layoutScale, (Vec2{1, 1})) << "a phone upright has room for the animal as drawn";

  w.runtime().setScreenSize({1920, 1080});
  w.frame();
  const float s = body.layout().layoutScale.x;
  EXPECT_LT(s, 0.9f) << "landscape: the animal shrinks to stand under the top bar";
  EXPECT_EQ(teat.layout().layoutScale, (Vec2{s, s}));
  const Rect head = w.node("Canvas/gameMenu/cow_body/head").worldRect();
  EXPECT_LE(head.y + head.h, w.node("Canvas/gameMenu/upPanel_/panelLeft").worldRect().y);
  // The breath goes on in the local scale, and a pull stretches the fitted teat by as much.
  const float restHeight = teat.worldRect().h;
  const Vec3 breathing = body.localScale();
  w.frames(20);
  EXPECT_NE(body.localScale().y, breathing.y);
  EXPECT_EQ(body.layout().layoutScale.x, s);
  teat.setLocalScale({1, 1.5f, 0});
  EXPECT_NEAR(teat.worldRect().h, restHeight * 1.5f, 0.5f);
  teat.setLocalScale({1, 1, 0});
  // Each touch area keeps 48 dp (3 units each on this canvas) however small the teat is drawn.
  for (int i = 1; i <= 4; ++i) {
    const Rect touch = w.node("Canvas/gameMenu/cow_teat" + std::to_string(i) + "/touch").worldRect();
    EXPECT_GE(touch.w, 144) << i;
    EXPECT_GE(touch.h, 144) << i;
  }

  w.runtime().setScreenSize({1080, 1920});
  w.frame();
  EXPECT_EQ(body.layout().layoutScale, (Vec2{1, 1}));
  EXPECT_EQ(body.layout().anchoredPosition, portraitAt) << "turned back, the animal stands where it stood";
  GlobalStats::GlobalObserver::numeric_value = saved;
}
