// The shipped scenes of the chain: the long-lived components once across every load, the
// choose scene's tiles in catalogue order, the menu's links behind the parental gate.
#include <gtest/gtest.h>

#include <set>

#include "GameWorld.h"
#include "ads/AdMobController.h"
#include "ads/ShowQuilloAd.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "game/Animals.h"
#include "game/MainMenuControll.h"
#include "game/Selector.h"
#include "game/drop_animation.h"
#include "game/popup.h"
#include "share/NativeFeatues.h"
#include "share/Share.h"
#include "sound/SoundController.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

/// Components of `T` among the loaded scenes.
template <class T>
std::vector<T*> all(engine::Runtime& rt) {
  std::vector<T*> out;
  // A std::function lets the lambda call itself. The walk goes depth first, parent before children
  // and siblings in stored order, so the result follows the scene tree; the tile check below
  // compares positions in it with catalogue numbers.
  std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
    // A node waiting for destruction is left out together with its whole subtree, so a duplicate
    // that is on its way out does not count even while it still hangs in the tree.
    if (n.isDestroyQueued()) return;
    for (auto& c : n.components())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& child : n.children()) walk(*child);
  };
  for (engine::Scene* s : rt.scenes().loadedScenes())
    for (auto& root : s->roots()) walk(*root);
  return out;
}

struct Shipped {
  // The world starts with an empty node list and the shipped build list, so what the tests find
  // comes from the scenes that load() brings in by index.
  Shipped() : world(Json{{"nodes", Json::array()}}) { useShippedBuildList(world.runtime()); }
  void load(int index) {
    std::string error;
    // An ASSERT returns from this helper alone: after a failed load the calling test is marked as
    // failed but carries on.
    ASSERT_TRUE(world.runtime().scenes().loadSceneNow(index, &error)) << error;
    world.frame();
  }
  // Declared before the world, so it is built first and destroyed last, and its lifetime covers
  // the world's start and teardown.
  testsupport::LogLines quiet;
  World world;
};

}  // namespace

TEST(ChainSceneDataTest, TheLongLivedComponentsLiveOnceThroughTheChainAndKeepTheirState) {
  Shipped s;
  s.load(1);
  AdMobController* ads = AdMobController::Instance.get();
  ShowQuilloAd* video = ShowQuilloAd::inst.get();
  ASSERT_TRUE(ads && video && SoundController::Instance && Animals::Instance && NativeFeatues::inst);
  // Two marks are left on the first instances. A copy that took their place would not carry the 5
  // or the tile name.
  ads->loadingsCount = 5;
  video->tempUnlockObject = "tile_sheep";
  // Scene 1 is already loaded, so 2 and 3 meet existing components, and the second visits to 1 and
  // 2 check a return as well.
  for (int index : {2, 3, 1, 2}) {
    s.load(index);
    s.world.frame();  // the copies' nodes go at the end of their first frame
    auto& rt = s.world.runtime();
    EXPECT_EQ(all<AdMobController>(rt).size(), 1u) << "scene " << index;
    EXPECT_EQ(all<ShowQuilloAd>(rt).size(), 1u) << "scene " << index;
    EXPECT_EQ(all<SoundController>(rt).size(), 1u) << "scene " << index;
    EXPECT_EQ(all<Animals>(rt).size(), 1u) << "scene " << index;
    EXPECT_EQ(all<Share>(rt).size(), 1u) << "scene " << index;
    EXPECT_EQ(all<NativeFeatues>(rt).size(), 1u) << "scene " << index;
    // A count of one would also hold if the newcomer had replaced the original; the unchanged
    // address rules that out.
    EXPECT_EQ(AdMobController::Instance.get(), ads);
    EXPECT_EQ(ShowQuilloAd::inst.get(), video);
  }
  EXPECT_EQ(ads->loadingsCount, 5);
  EXPECT_EQ(video->tempUnlockObject, "tile_sheep");
}

TEST(ChainSceneDataTest, TheChooseSceneHasATilePerAnimalInCatalogueOrderAndOneDialog) {
  Shipped s;
  s.load(2);
  auto& rt = s.world.runtime();
  const auto tiles = all<Selector>(rt);
  ASSERT_EQ(tiles.size(), Animals::Instance->This_List.size());
  std::set<std::string> names;
  int locked = 0;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Numbers start at 1: the tile found at index 0 must carry 1, the one at index 4 must carry 5.
    EXPECT_EQ(tiles[i]->numberBag, static_cast<int>(i) + 1) << tiles[i]->node().path();
    names.insert(tiles[i]->node().name());
    ASSERT_TRUE(tiles[i]->lockobject) << tiles[i]->node().path();
    EXPECT_EQ(tiles[i]->lockobject->activeSelf(), tiles[i]->isLock);
    locked += tiles[i]->isLock ? 1 : 0;
  }
  // Equal names would collapse in the set and make it smaller than the tile list; two such tiles
  // would share one stored lock.
  EXPECT_EQ(names.size(), tiles.size()) << "tile names are their preference keys";
  // A tile stores its lock under its node name, so a tile with one of these names would write over
  // another setting.
  for (const char* key : {"sound", "music_status_key_this", "PrivacyPolicyAccepted"}) EXPECT_EQ(names.count(key), 0u);
  EXPECT_GE(locked, 1) << "a fresh install has a locked animal";
  EXPECT_EQ(all<popup>(rt).size(), 1u);
  ASSERT_TRUE(popup::inst && popup::inst->StatObj);
  EXPECT_FALSE(popup::inst->StatObj->activeSelf());
  for (const char* theme : {"black", "white"})
    for (const char* part : {"do", "close", "bg"})
      EXPECT_NE(rt.resources().sprite(std::string("Popup/") + theme + "/" + part), nullptr) << theme << " " << part;
}

TEST(ChainSceneDataTest, TheMenusWaysOutOfTheGameStandBehindTheParentalGate) {
  Shipped s;
  s.load(1);
  const auto menus = all<MainMenuControll>(s.world.runtime());
  ASSERT_EQ(menus.size(), 1u);
  const MainMenuControll& m = *menus[0];
  ASSERT_TRUE(m._Do && m._More && m._PrivPolice);
  EXPECT_TRUE(m._More->gate);
  EXPECT_TRUE(m._PrivPolice->gate);
  EXPECT_FALSE(m._Do->gate);
  // Searching backwards from position 0 can match at the very start only, so this is a prefix
  // test.
  EXPECT_EQ(m.URL_PrivatePolice.rfind("https://", 0), 0u) << "the real address is scene data";
  ASSERT_TRUE(drop_animation::Instance);
  EXPECT_FALSE(drop_animation::Instance->rect_dot_list.empty());
  // Spare end points are allowed, but there may not be fewer end points than dots.
  EXPECT_GE(drop_animation::Instance->end_vector_point_value.size(), drop_animation::Instance->rect_dot_list.size());
}
