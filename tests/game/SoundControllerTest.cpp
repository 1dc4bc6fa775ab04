// The sound controller on the real mixer (loopback): one channel per clip, found by name,
// with the mute and volume rules.
#include <gtest/gtest.h>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "engine/Node.h"
#include "sound/SoundController.h"

using namespace gametest;

namespace {

constexpr float kSilent = 1e-4f;

struct SoundWorld {
  // Declared before the world so that it is destroyed after it, since the world uses this
  // fixture's mixer.
  SoundFixture sound;
  std::unique_ptr<World> world;

  // The tones are written before the world exists, so the files are there when the scene asks for
  // its clips. The default list has an empty entry in the middle, and other/click ends in the same
  // name as fx/click.
  explicit SoundWorld(Json clips = {"fx/click", nullptr, "fx/squirt"}, Json music = {"music/music"}) {
    sound.addTone("fx/click", 440, 0.2f);
    sound.addTone("fx/squirt", 660, 0.3f);
    sound.addTone("other/click", 880, 0.2f);
    sound.addTone("music/music", 220, 1.0f);
    WorldOptions options;
    options.assetDir = sound.assetDir();
    options.services.mixer = sound.mixer();
    world = std::make_unique<World>(
        gameScene(Json::array(), Json::array(), {{"clip", std::move(clips)}, {"clip_music", std::move(music)}}),
        options);
    // The game screen's set-up would start the music; these tests start it themselves.
    world->runtime().prefs().setString("music_status_key_this", "stop");
  }
  SoundController& controller() { return *SoundController::Instance; }
  /// Runs frames for `seconds` and returns the RMS of what was mixed meanwhile.
  float listen(float seconds) {
    // Throws away what was mixed earlier, so the figure covers just the frames run here.
    sound.takeRms();
    // Adding 0.5 rounds to the nearest whole frame. A quotient such as 0.14 / 0.02 can land just
    // below 7 in single precision, and plain truncation would then run 6 frames.
    world->frames(static_cast<int>(seconds / 0.02f + 0.5f), 0.02f);
    return sound.takeRms();
  }
};

}  // namespace

// Three entries give two channels with no gap, so squirt is src[1]. The channels sit on the
// controller's own node, which by now belongs to the persistent scene.
TEST(SoundControllerTest, OneChannelPerClipInOrderSkippingEmptyEntries) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  ASSERT_EQ(c.src.size(), 2u);
  EXPECT_EQ(c.src[0]->clip()->name, "click");
  EXPECT_EQ(c.src[1]->clip()->name, "squirt");
  ASSERT_EQ(c.src_music.size(), 1u);
  EXPECT_EQ(&c.src[0]->node(), &c.node());
  EXPECT_FALSE(c.src[0]->isPlaying());
  EXPECT_FALSE(c.src[0]->loop());
  EXPECT_EQ(c.node().scene(), &w.world->runtime().scenes().persistentScene());
}

// The click lasts 0.2 s. Started again at 0.1 s, it still plays at 0.24 s, when the first run
// would have ended; by 0.38 s it is over.
TEST(SoundControllerTest, PlayingAClipAgainRestartsItOnItsOneChannel) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  c.Play("click", false);
  EXPECT_GT(w.listen(0.1f), kSilent);
  c.Play("click", false);  // 0.1 s in: starts over, so it sounds until 0.3 s
  w.listen(0.14f);
  EXPECT_TRUE(c.src[0]->isPlaying());
  EXPECT_GT(w.listen(0.04f), kSilent);
  w.listen(0.1f);
  EXPECT_FALSE(c.src[0]->isPlaying());
  EXPECT_LT(w.listen(0.1f), kSilent);
}

TEST(SoundControllerTest, SquirtSoundsOverTheMusic) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  c.Play_music("music", true);
  const float musicAlone = w.listen(0.1f);
  c.Play("squirt", false);
  const float both = w.listen(0.1f);
  EXPECT_TRUE(c.src_music[0]->isPlaying());
  EXPECT_TRUE(c.src[1]->isPlaying());
  EXPECT_GT(musicAlone, kSilent);
  // Two equally loud tones of different pitch add in power, so the RMS grows by about the square
  // root of 2, or 1.41; the factor 1.2 leaves a margin.
  EXPECT_GT(both, musicAlone * 1.2f);
}

// The mute flag and the volume are separate: Play while muted sets the volume to 0, and
// SetMute(false) clears the flag alone. The volume returns to 1 with the next Play.
TEST(SoundControllerTest, ClipStartedWhileMutedStaysSilentUntilPlayedAgain) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  c.SetMute(true);
  c.Play("squirt", false);
  EXPECT_EQ(c.src[1]->volume(), 0.0f);
  EXPECT_TRUE(c.src[1]->mute());
  c.SetMute(false);
  EXPECT_FALSE(c.src[1]->mute());
  EXPECT_LT(w.listen(0.1f), kSilent) << "unmuted, but started at volume 0";
  c.Play("squirt", false);
  EXPECT_EQ(c.src[1]->volume(), 1.0f);
  EXPECT_GT(w.listen(0.1f), kSilent);
}

TEST(SoundControllerTest, EffectMuteLeavesMusicAndMusicMuteLeavesEffects) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  c.Play_music("music", true);
  c.SetMute(true);
  EXPECT_GT(w.listen(0.1f), kSilent);
  EXPECT_FALSE(c.src_music[0]->mute());

  c.SetMute(false);
  // The music stops first, so that what is heard below can come from the click alone.
  c.Stop_music("music");
  c.set_mute_music(true);
  c.Play("click", false);
  EXPECT_TRUE(c.isMuteMusic);
  EXPECT_FALSE(c.src[0]->mute());
  EXPECT_GT(w.listen(0.1f), kSilent);
  c.Play_music("music", true);
  // Muted music keeps volume 1 and is silenced by its mute flag, whereas an effect started while
  // muted gets volume 0.
  EXPECT_EQ(c.src_music[0]->volume(), 1.0f);
  w.listen(0.2f);  // the click is over; the music plays muted
  EXPECT_LT(w.listen(0.1f), kSilent);
}

TEST(SoundControllerTest, DuplicateNamesReachOnlyTheFirstByNameButBothByMuteAndStop) {
  SoundWorld w(Json::array({"fx/click", "other/click"}));
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  ASSERT_EQ(c.src.size(), 2u);
  c.Play("click", false);
  EXPECT_TRUE(c.src[0]->isPlaying());
  EXPECT_FALSE(c.src[1]->isPlaying());
  // The lookup by name ends at the first click, so the second is started directly to give
  // StopAllSrc two channels to stop.
  c.src[1]->play();
  c.SetMute(true);
  EXPECT_TRUE(c.src[0]->mute());
  EXPECT_TRUE(c.src[1]->mute());
  c.StopAllSrc();
  EXPECT_FALSE(c.src[0]->isPlaying());
  EXPECT_FALSE(c.src[1]->isPlaying());
  EXPECT_TRUE(c.src[1]->mute()) << "StopAllSrc leaves the flags";
}

TEST(SoundControllerTest, UnknownNamesPlayNothingAndStopAllThenPlayWorks) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController& c = w.controller();
  c.Play("", false);
  c.Play("nothing", false);
  c.Stop("nothing");
  c.Stop_music("nothing");
  c.StopAllSrc();
  EXPECT_LT(w.listen(0.05f), kSilent);
  c.Play("click", false);
  EXPECT_GT(w.listen(0.05f), kSilent);
}

// The first controller lives in the persistent scene, so it outlasts the load. The new scene's
// controller finds the instance taken and removes its whole node, "Sound", not just itself.
TEST(SoundControllerTest, SecondControllerDestroysItsNodeAndTheMusicGoesOn) {
  SoundWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  w.world->frame();
  SoundController* first = SoundController::Instance.get();
  first->Play_music("music", true);
  std::string error;
  ASSERT_TRUE(w.world->runtime().scenes().loadSceneFromJson(
      Json{{"nodes", {{{"name", "Sound"}, {"components", {{{"type", "SoundController"}, {"clip", {"fx/click"}}}}}}}}},
      "again.json", &error))
      << error;
  w.world->frames(2, 0.02f);
  EXPECT_EQ(SoundController::Instance.get(), first);
  EXPECT_EQ(w.world->runtime().scenes().activeScene()->find("Sound"), nullptr);
  EXPECT_TRUE(first->src_music[0]->isPlaying());
  EXPECT_GT(w.listen(0.1f), kSilent);
}
