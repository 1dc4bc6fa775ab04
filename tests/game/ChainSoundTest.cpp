// The sounds around the game, on the shipped scenes and the real mixer (loopback): the music of
// the main menu and the choose screen following the stored music switch, and the silence of a
// tile that a video opens.
#include <gtest/gtest.h>

#include "FakeAds.h"
#include "GameWorld.h"
#include "SoundFixture.h"
#include "ads/ShowQuilloAd.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "game/Selector.h"
#include "sound/SoundController.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

const std::string kTile = "Canvas/tiles/slot_sheep/tile_sheep";  // locked on a fresh install

struct Chain {
  Chain() {
    WorldOptions options;
    options.services.ads = &ads;
    options.services.mixer = sound.mixer();
    world = std::make_unique<World>(Json{{"nodes", Json::array()}}, options);
    useShippedBuildList(world->runtime());
  }
  void load(int index) {
    std::string error;
    ASSERT_TRUE(world->runtime().scenes().loadSceneNow(index, &error)) << error;
    world->frame();
  }
  /// What the mixer played over the next `frames` frames.
  float heard(int frames) {
    sound.takeRms();
    world->frames(frames);
    return sound.takeRms();
  }
  bool playing(const std::string& clip) {
    for (const auto& channel : SoundController::Instance->src)
      if (channel && channel->clip() && channel->clip()->name == clip) return channel->isPlaying();
    return false;
  }
  testsupport::LogLines quiet;
  SoundFixture sound;
  FakeAds ads;
  std::unique_ptr<World> world;
};

}  // namespace

TEST(ChainSoundTest, TheMenuAndTheChooseScreenPlayTheMusicWhileItsSwitchIsOn) {
  Chain c;
  ASSERT_NE(c.sound.mixer(), nullptr) << "no OpenAL loopback device";
  c.load(1);
  EXPECT_TRUE(SoundController::Instance->isMusicPlaying("music")) << "on until a player turns it off";
  EXPECT_GT(c.heard(30), 0.001f);
  c.load(2);
  EXPECT_TRUE(SoundController::Instance->isMusicPlaying("music")) << "the choose screen goes on with it";
  EXPECT_GT(c.heard(30), 0.001f);

  c.world->runtime().prefs().setString("music_status_key_this", "stop");  // the game's music button
  for (int scene : {1, 2}) {
    c.load(scene);
    EXPECT_FALSE(SoundController::Instance->isMusicPlaying("music")) << "scene " << scene;
    c.heard(10);  // what was still on its way out
    EXPECT_LT(c.heard(30), 1e-4f) << "scene " << scene;
  }
  c.world->runtime().prefs().setString("music_status_key_this", "loop_play");
  c.load(1);
  EXPECT_TRUE(SoundController::Instance->isMusicPlaying("music"));
}

// The hidden padlock is all a finished video changes: no sound, no text, no game.
TEST(ChainSoundTest, AVideoOpensATileSilentlyAndOnlyItsPadlockGoes) {
  Chain c;
  ASSERT_NE(c.sound.mixer(), nullptr) << "no OpenAL loopback device";
  c.world->runtime().prefs().setString("music_status_key_this", "stop");  // nothing else sounding
  c.load(2);
  engine::Node& tile = c.world->node(kTile);
  ASSERT_TRUE(tile.getComponent<Selector>()->isLock);
  ASSERT_TRUE(c.world->node(kTile + "/lock").activeSelf());
  c.heard(10);
  const engine::Vec3 scale = tile.localScale();

  ShowQuilloAd::inst->ShowAd("tile_sheep");
  c.ads.finishVideo(engine::ShowResult::Finished);
  c.world->frame();
  EXPECT_FALSE(tile.getComponent<Selector>()->isLock);
  EXPECT_FALSE(c.world->node(kTile + "/lock").activeSelf());
  EXPECT_LT(c.heard(30), 1e-4f);
  EXPECT_EQ(tile.localScale().x, scale.x);
  EXPECT_EQ(c.world->runtime().scenes().activeSceneIndex(), 2) << "no game starts";
  EXPECT_FALSE(c.world->runtime().scenes().hasPendingLoad());
}
