// Animal catalogue and game-scene set-up: drawing order, the chosen entry, the long-lived
// catalogue, the random pick.
#include <gtest/gtest.h>

#include <map>

#include "GameWorld.h"
#include "engine/Node.h"
#include "game/Animals.h"
#include "game/GlobalObserver.h"
#include "game/Manager.h"
#include "ui/MyUtils.h"

using namespace gametest;

namespace {

// Builds game scenes from catalogue entries and template nodes, runs them, and checks which clones
// land under Canvas/gameMenu, in what order, and which start track the Manager takes. The choice
// of entry travels through the static numeric_value, which this guard sets on construction and
// puts back on destruction. It has to stand before the World, so that the number is in place when
// the first frame reads it and is restored only after the World has gone.
struct ChosenAnimal {
  explicit ChosenAnimal(int n) : saved(GlobalStats::GlobalObserver::numeric_value) {
    GlobalStats::GlobalObserver::numeric_value = n;
  }
  ~ChosenAnimal() { GlobalStats::GlobalObserver::numeric_value = saved; }
  int saved;
};

// An entry refers to its parts by these same names, so a name used in animalEntry needs its
// template here.
Json templates(std::initializer_list<const char*> names) {
  Json list = Json::array();
  for (const char* n : names) list.push_back(templateNode(n));
  return list;
}

}  // namespace

TEST(AnimalSetupTest, ClonesJoinTheirDrawingGroupsAroundTheBucket) {
  // The flag beside each part picks its group: true puts low1 and low2 between bg_ and bucket_,
  // false puts up1 to up3 after splash_. The entry mixes the two groups, and each still keeps its
  // own order.
  ChosenAnimal chosen(1);
  World w(gameScene(Json::array({animalEntry(
                        {{"up1", false}, {"low1", true}, {"up2", false}, {"low2", true}, {"up3", false}}, {}, "")}),
                    templates({"low1", "low2", "up1", "up2", "up3"})));
  w.frame();
  EXPECT_EQ(childNames(w.node("Canvas/gameMenu")),
            (std::vector<std::string>{"bg_", "low1", "low2", "bucket_", "splash_", "up1", "up2", "up3", "upPanel_",
                                      "share_", "other"}));
  EXPECT_TRUE(w.node("Canvas/gameMenu/low1").activeSelf()) << "a hidden template gives a shown clone";
  EXPECT_FALSE(w.node("Catalogue/low1").activeSelf()) << "the template stays as it is";
}

TEST(AnimalSetupTest, WithoutLowerGroupTheBucketFollowsTheBackground) {
  ChosenAnimal chosen(1);
  World w(gameScene(Json::array({animalEntry({{"up1", false}}, {}, "")}), templates({"up1"})));
  w.frame();
  EXPECT_EQ(childNames(w.node("Canvas/gameMenu")),
            (std::vector<std::string>{"bg_", "bucket_", "splash_", "up1", "upPanel_", "share_", "other"}));
}

TEST(AnimalSetupTest, ChosenNumberTwoReadsTheSecondEntry) {
  // The number counts from one, so 2 reads the entry at index 1. Its part is flagged true and
  // therefore comes straight after bg_, at child index 1.
  ChosenAnimal chosen(2);
  World w(gameScene(
      Json::array({animalEntry({{"cow", true}}, {"a"}, "moo"), animalEntry({{"goat", true}}, {"b"}, "bleat")}),
      templates({"cow", "goat"})));
  w.frame();
  EXPECT_EQ(w.manager().getCall().startTrack, "bleat");
  EXPECT_EQ(childNames(w.node("Canvas/gameMenu"))[1], "goat");
}

TEST(AnimalSetupTest, NumberOutsideTheCatalogueShowsTheFirstAnimal) {
  // With two entries, 1 and 2 are valid; 0 and 3 lie just outside either end, and -1 covers a
  // negative number.
  for (int n : {0, 3, -1}) {
    ChosenAnimal chosen(n);
    World w(
        gameScene(Json::array({animalEntry({{"cow", true}}, {}, "moo"), animalEntry({{"goat", true}}, {}, "bleat")}),
                  templates({"cow", "goat"})));
    w.frame();
    EXPECT_EQ(w.manager().getCall().startTrack, "moo") << n;
  }
}

TEST(AnimalSetupTest, SecondCatalogueDestroysItselfAndTheFirstServesOn) {
  ChosenAnimal chosen(1);
  World w(gameScene(Json::array({animalEntry({{"cow", true}}, {}, "moo")}), templates({"cow"})));
  w.frame();
  Animals* first = Animals::Instance.get();
  ASSERT_NE(first, nullptr);
  // Living in the persistent scene is what carries the catalogue through the load below.
  EXPECT_EQ(first->node().scene(), &w.runtime().scenes().persistentScene());

  // The game scene again, as a second load brings it: a new catalogue with other content.
  std::string error;
  // The new scene offers only goat and bleat, so cow and moo afterwards can come only from the
  // first catalogue.
  ASSERT_TRUE(w.runtime().scenes().loadSceneFromJson(
      gameScene(Json::array({animalEntry({{"goat", true}}, {}, "bleat")}), templates({"goat"})), "again.json", &error))
      << error;
  w.frames(2);
  EXPECT_EQ(Animals::Instance.get(), first);
  EXPECT_EQ(w.manager().getCall().startTrack, "moo");
  EXPECT_EQ(childNames(w.node("Canvas/gameMenu"))[1], "cow") << "new clones from the first catalogue's templates";
}

TEST(AnimalSetupTest, SetChooseAgainResetsWithoutNewClones) {
  ChosenAnimal chosen(1);
  World w(gameScene(Json::array({animalEntry({{"cow", true}}, {}, "moo")}), templates({"cow"})));
  // Five seconds of game time (10 × 0.5) pass first, so the reset is not checked on a game that
  // has just begun.
  w.frames(10, 0.5f);
  Manager& m = w.manager();
  // Counted before the second SetChoose, so another set of clones would show as a larger number.
  const int children = w.node("Canvas/gameMenu").childCount();
  m.SetChoose();
  EXPECT_EQ(m.timer, 0);
  EXPECT_EQ(w.node("Canvas/gameMenu").childCount(), children);
}

TEST(AnimalSetupTest, RandomElementIsUniformAndEmptyForAnEmptyList) {
  World w(gameScene(Json::array(), Json::array()));
  EXPECT_EQ(MyUtils::RandomElement(std::vector<std::string>{}), "");
  EXPECT_EQ(MyUtils::RandomElement(std::vector<std::string>{"only"}), "only");
  std::map<std::string, int> counts;
  const std::vector<std::string> names{"a", "b", "c"};
  // A uniform pick gives about 1000 of each name with a standard deviation near 26, so the
  // tolerance of 100 is almost four deviations wide and chance alone rarely breaks it.
  for (int i = 0; i < 3000; ++i) ++counts[MyUtils::RandomElement(names)];
  // The loop below visits only names that were drawn, so a name that never came up has to be
  // caught here.
  ASSERT_EQ(counts.size(), 3u);
  for (const auto& [name, count] : counts) EXPECT_NEAR(count, 1000, 100) << name;
}
