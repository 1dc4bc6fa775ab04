// The shipped game scene: every animal sets up with its teats, sounds and pictures.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/DugController.h"
#include "game/GlobalObserver.h"
#include "game/Manager.h"
#include "sound/SoundController.h"

using namespace gametest;

// Each animal number is set before its World is built, since the constructor loads the scene. All
// cases share one parsed scene, so a difference between them comes from the number alone.
TEST(GameSceneDataTest, EachAnimalSetsUpWithItsTeatsSoundsAndPictures) {
  struct Case {
    int number;
    const char* animal;
    int teats;
    const char* startTrack;
  };
  // Number 2, for example, must give two goat teats, the background bg/goat, goat_udder and
  // goat_body at indexes 1 and 2, and the start track bleat.
  const Case cases[] = {{1, "cow", 4, "moo"}, {2, "goat", 2, "bleat"}, {3, "sheep", 2, "baa"}};
  const Json scene = shippedGameScene();
  for (const auto& c : cases) {
    // The number is a static that outlives the World, so the old value is kept to be put back for
    // later tests.
    const int saved = GlobalStats::GlobalObserver::numeric_value;
    GlobalStats::GlobalObserver::numeric_value = c.number;
    {
      // The inner block destroys this World before the next case builds its own.
      World w(scene);
      w.frame();
      const engine::Node& menu = w.node("Canvas/gameMenu");
      int teats = 0;
      for (const auto& child : menu.children()) teats += child->getComponent<DugController>() ? 1 : 0;
      EXPECT_EQ(teats, c.teats) << c.animal;
      EXPECT_EQ(menu.child(0)->name(), "bg_");
      // Only the first four children and the last have fixed places; teats and other nodes may
      // stand anywhere between.
      EXPECT_EQ(menu.child(1)->name(), std::string(c.animal) + "_udder");
      EXPECT_EQ(menu.child(2)->name(), std::string(c.animal) + "_body");
      EXPECT_EQ(menu.child(3)->name(), "bucket_");
      EXPECT_EQ(menu.child(menu.childCount() - 1)->name(), "share_");
      const auto* bg = w.image("Canvas/gameMenu/bg_").sprite.get();
      ASSERT_NE(bg, nullptr);
      EXPECT_EQ(bg->path, std::string("bg/") + c.animal);
      const Manager& m = w.manager();
      EXPECT_EQ(m.getCall().startTrack, c.startTrack);
      // Asserted rather than expected, because entries 0 and 1 are indexed below.
      ASSERT_EQ(m.getCall().DilinkList.size(), 2u);
      SoundController* sound = SoundController::Instance.get();
      ASSERT_NE(sound, nullptr);
      for (const std::string& name :
           {m.getCall().DilinkList[0], m.getCall().DilinkList[1], std::string(c.startTrack), std::string("click")}) {
        bool found = false;
        // Empty channels and channels without a clip are passed over before the name is read.
        for (const auto& ch : sound->src) found = found || (ch && ch->clip() && ch->clip()->name == name);
        EXPECT_TRUE(found) << c.animal << ": no effect clip named " << name;
      }
      ASSERT_EQ(sound->src_music.size(), 1u);
      EXPECT_EQ(sound->src_music[0]->clip()->name, "music");
    }
    GlobalStats::GlobalObserver::numeric_value = saved;
  }
}

TEST(GameSceneDataTest, SwitchButtonsToggleTheStoredStatesAndPictures) {
  const Json scene = shippedGameScene();
  World w(scene);
  w.frame();
  auto& prefs = w.runtime().prefs();
  EXPECT_EQ(w.image("Canvas/gameMenu/upPanel_/sound").sprite->path, "ui/sound_on");
  EXPECT_EQ(w.image("Canvas/gameMenu/upPanel_/music").sprite->path, "ui/music_on");
  // click() is called straight on the buttons and no frame follows, so the stored state and the
  // picture must both change inside the call.
  w.node("Canvas/gameMenu/upPanel_/sound").getComponent<engine::Button>()->click();
  w.node("Canvas/gameMenu/upPanel_/music").getComponent<engine::Button>()->click();
  // A stored 1 means muted, as the isMute check below confirms.
  EXPECT_EQ(prefs.getInt("sound"), 1);
  EXPECT_EQ(prefs.getString("music_status_key_this"), "stop");
  EXPECT_EQ(w.image("Canvas/gameMenu/upPanel_/sound").sprite->path, "ui/sound_off");
  EXPECT_EQ(w.image("Canvas/gameMenu/upPanel_/music").sprite->path, "ui/music_off");
  EXPECT_TRUE(SoundController::Instance->isMute);
}
