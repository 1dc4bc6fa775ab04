// The sound and music switches: stored values, the controller's state and the pictures.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <filesystem>
#include <random>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "game/Manager.h"
#include "sound/SoundController.h"

using namespace gametest;

namespace {

// Four separate objects, so comparing pointers tells which picture is shown even though the
// sprites hold the same defaults.
struct Sprites {
  std::shared_ptr<engine::Sprite> on = std::make_shared<engine::Sprite>();
  std::shared_ptr<engine::Sprite> off = std::make_shared<engine::Sprite>();
  std::shared_ptr<engine::Sprite> stop = std::make_shared<engine::Sprite>();
  std::shared_ptr<engine::Sprite> loop = std::make_shared<engine::Sprite>();
};

// A game scene with one effect, one music clip and the manager's four switch pictures. The fixture
// is declared before the world because the world uses its mixer until it is destroyed.
struct SwitchWorld {
  SoundFixture sound;
  Sprites sprites;
  std::unique_ptr<World> world;

  /// With `soundControllerLast` the sound controller's node comes after the canvas.
  explicit SwitchWorld(const std::string& dataDir = {}, bool soundControllerLast = false) {
    sound.addTone("fx/click", 440, 0.2f);
    sound.addTone("music/music", 220, 2.0f);
    WorldOptions options;
    options.assetDir = sound.assetDir();
    options.services.mixer = sound.mixer();
    options.dataDir = dataDir;
    Json scene = gameScene(Json::array(), Json::array(), {{"clip", {"fx/click"}}, {"clip_music", {"music/music"}}});
    // Moves the first node, which carries the sound controller, to the end: it is appended as a
    // copy and then the original is erased.
    if (soundControllerLast) {
      Json& nodes = scene["nodes"];
      nodes.push_back(nodes[0]);
      nodes.erase(nodes.begin());
    }
    world = std::make_unique<World>(scene, options);
    Manager& m = world->manager();  // fields set before its first frame, as scene data would
    m.soundOn = sprites.on;
    m.soundOff = sprites.off;
    m.s_stop = sprites.stop;
    m.s_play_loop = sprites.loop;
    world->frame();
  }
  engine::Preferences& prefs() { return world->runtime().prefs(); }
  SoundController& controller() { return *SoundController::Instance; }
  Manager& manager() { return world->manager(); }
  std::shared_ptr<engine::Sprite> soundPicture() { return world->image("Canvas/gameMenu/upPanel_/sound").sprite; }
  std::shared_ptr<engine::Sprite> musicPicture() { return world->image("Canvas/gameMenu/upPanel_/music").sprite; }
};

using testsupport::TempDir;

}  // namespace

TEST(SwitchesTest, FreshInstallPlaysEffectsAndLoopingMusic) {
  SwitchWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  EXPECT_FALSE(w.controller().isMute);
  EXPECT_EQ(w.soundPicture(), w.sprites.on);
  EXPECT_EQ(w.musicPicture(), w.sprites.loop);
  EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
  EXPECT_TRUE(w.controller().src_music[0]->loop());
  // The first start writes the music state itself, whereas the sound key stays absent, and absent
  // means not muted.
  EXPECT_EQ(w.prefs().getString("music_status_key_this"), "loop_play");
  EXPECT_FALSE(w.prefs().hasKey("sound"));
}

TEST(SwitchesTest, SoundToggleStoresOneThenZeroAndLeavesTheMusic) {
  SwitchWorld w;
  Manager& m = w.manager();
  // With false the call flips the stored switch; with true, as used further down, it applies the
  // stored value without flipping it.
  m.CheckSound(false);
  // The number stores muting, not sound: 1 is muted and 0 is audible.
  EXPECT_EQ(w.prefs().getInt("sound"), 1);
  EXPECT_TRUE(w.controller().isMute);
  EXPECT_EQ(w.soundPicture(), w.sprites.off);
  EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
  EXPECT_FALSE(w.controller().src_music[0]->mute());
  m.CheckSound(false);
  EXPECT_EQ(w.prefs().getInt("sound"), 0);
  EXPECT_FALSE(w.controller().isMute);
  EXPECT_EQ(w.soundPicture(), w.sprites.on);
}

TEST(SwitchesTest, AnyStoredSoundValueButZeroCountsAsMuted) {
  SwitchWorld w;
  w.prefs().setInt("sound", 7);
  w.manager().CheckSound(true);
  EXPECT_TRUE(w.controller().isMute);
  // Flipping from 7 gives 0, so a muted state of whatever number turns into plain "on".
  w.manager().CheckSound(false);
  EXPECT_EQ(w.prefs().getInt("sound"), 0);
}

TEST(SwitchesTest, MusicToggleStopsAndLeavesTheEffects) {
  SwitchWorld w;
  // As with CheckSound, false flips the setting and true applies what is stored. Here loop_play
  // becomes stop, and the second call turns it back.
  w.manager().mute_music(false);
  EXPECT_FALSE(w.controller().src_music[0]->isPlaying());
  EXPECT_EQ(w.prefs().getString("music_status_key_this"), "stop");
  EXPECT_EQ(w.musicPicture(), w.sprites.stop);
  EXPECT_FALSE(w.controller().isMute);
  w.manager().mute_music(false);
  EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
  EXPECT_EQ(w.prefs().getString("music_status_key_this"), "loop_play");
}

TEST(SwitchesTest, MusicToggleWithoutAStoredValueTurnsTheMusicOn) {
  SwitchWorld w;
  // Stopped by hand, so that a playing channel below can only be the work of mute_music.
  w.controller().Stop_music("music");
  w.prefs().deleteKey("music_status_key_this");
  w.manager().mute_music(false);
  EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
  EXPECT_EQ(w.prefs().getString("music_status_key_this"), "loop_play");
}

TEST(SwitchesTest, UnknownStoredMusicTextCountsAsNeverStored) {
  SwitchWorld w;
  // Text that is no known state. Even the applying call, with true, then falls back to looping
  // music and overwrites the text with loop_play.
  w.prefs().setString("music_status_key_this", "garbage");
  w.controller().Stop_music("music");
  w.manager().mute_music(true);
  EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
  EXPECT_EQ(w.prefs().getString("music_status_key_this"), "loop_play");
}

TEST(SwitchesTest, BothSwitchesAreRememberedAfterARestart) {
  // Declared outside the block so that the folder, and the preferences in it, outlive the first
  // world and are there for the second.
  TempDir dir;
  {
    SwitchWorld w(dir.path.string());
    w.manager().CheckSound(false);
    w.manager().mute_music(false);
    w.world->frame();  // preferences are flushed at the end of a frame
  }
  SwitchWorld again(dir.path.string());
  EXPECT_TRUE(again.controller().isMute);
  EXPECT_EQ(again.soundPicture(), again.sprites.off);
  EXPECT_FALSE(again.controller().src_music[0]->isPlaying());
  EXPECT_EQ(again.musicPicture(), again.sprites.stop);
}

TEST(SwitchesTest, StoredSwitchesApplyWhateverTheOrderOfTheNodes) {
  // The canvas may be set up before or after the sound controller, and the stored switches have to
  // reach it in both orders.
  for (const bool soundControllerLast : {false, true}) {
    SCOPED_TRACE(soundControllerLast ? "SoundController after the Canvas" : "SoundController first");
    TempDir dir;
    // Written before the world is built, so its first frame already finds effects muted and music
    // looping.
    dir.write("prefs.json", R"({"ints":{"sound":1},"strings":{"music_status_key_this":"loop_play"}})");
    // Created ahead of the world, to catch messages logged while the scene is set up.
    testsupport::LogLines log;
    SwitchWorld w(dir.path.string(), soundControllerLast);
    // Checked first because controller() dereferences Instance.
    ASSERT_TRUE(SoundController::Instance);
    EXPECT_TRUE(w.controller().isMute);
    EXPECT_TRUE(w.controller().src[0]->mute());
    EXPECT_EQ(w.soundPicture(), w.sprites.off);
    EXPECT_TRUE(w.controller().src_music[0]->isPlaying());
    // The message after << is evaluated only on failure, when a line has matched, so lines.front()
    // then has an element to return.
    EXPECT_FALSE(log.contains("no SoundController")) << log.lines.front();
  }
}
