// The self-loading sound player on the real mixer (loopback): channels made on first play
// from "Sounds/" + name, matched by the containment of prefix + name in their node's name.
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include "GameWorld.h"
#include "SoundFixture.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "support/TestSupport.h"
#include "ui/MyUtils.h"

using namespace gametest;

namespace {

constexpr float kSilent = 1e-4f;
constexpr float kFrame = 0.02f;

struct ManagerWorld {
  SoundFixture sound;
  std::unique_ptr<World> world;

  // The paths include the "Sounds/" that Play puts before a name, so the files end up under
  // sounds/Sounds/. One frame runs before a test uses the manager.
  ManagerWorld() {
    sound.addTone("Sounds/pop", 660, 0.3f);
    sound.addTone("Sounds/pop2", 440, 0.3f);
    sound.addTone("Sounds/boing", 330, 0.3f);
    WorldOptions options;
    options.assetDir = sound.assetDir();
    options.services.mixer = sound.mixer();
    world = std::make_unique<World>(
        Json{{"nodes", {{{"name", "Audio"}, {"components", {{{"type", "SoundManager"}}}}}}}}, options);
    world->frame(kFrame);
  }
  SoundManager& manager() { return *SoundManager::instance; }
  engine::Scene& scene() { return *world->runtime().scenes().activeScene(); }
  /// Runs frames for `seconds` and returns the RMS of what was mixed meanwhile.
  float listen(float seconds) {
    sound.takeRms();
    world->frames(static_cast<int>(seconds / kFrame + 0.5f), kFrame);
    return sound.takeRms();
  }
};

// A channel gets a root node named "s_" plus the name, apart from the manager's own node. Play is
// called again 0.2 s into the 0.3 s clip; 0.16 s later an undisturbed run is over, while a
// restarted one is just 0.16 s in, so IsPlaying equals `restart`.
TEST(SoundManagerTest, FirstPlayMakesAChannelOnItsOwnNodeAndAPlayingOneStartsOverOnlyWhenAsked) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "no restart");
    ManagerWorld w;
    ASSERT_NE(w.sound.mixer(), nullptr);
    SoundManager& m = w.manager();
    EXPECT_EQ(&m.node(), w.scene().find("Audio"));
    m.Play("pop", false, false);
    engine::Node* holder = w.scene().findPath("s_pop");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(m.sounds.size(), 1u);
    EXPECT_EQ(&m.sounds[0]->node(), holder);
    EXPECT_EQ(m.sounds[0]->clip()->path, "Sounds/pop");
    EXPECT_FALSE(m.sounds[0]->playOnAwake);
    EXPECT_TRUE(m.IsPlaying("pop"));
    EXPECT_GT(w.listen(0.2f), kSilent);

    m.Play("pop", false, restart);  // 0.2 s into a 0.3 s clip
    w.listen(0.16f);
    EXPECT_EQ(m.IsPlaying("pop"), restart);
    EXPECT_EQ(m.sounds.size(), 1u);
  }
}

TEST(SoundManagerTest, OnceLoopingAChannelKeepsLoopingWhenPlayedWithoutLoop) {
  ManagerWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  SoundManager& m = w.manager();
  m.Play("pop", true, false);
  m.Play("pop", false, true);
  EXPECT_TRUE(m.sounds[0]->loop());
  EXPECT_GT(w.listen(0.6f), kSilent);
  EXPECT_TRUE(m.IsPlaying("pop"));
  m.StopAll();
  EXPECT_FALSE(m.IsPlaying("pop"));
  EXPECT_TRUE(m.sounds[0]->loop());
}

TEST(SoundManagerTest, ANameReachesTheFirstChannelWhoseNodeNameContainsIt) {
  ManagerWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  SoundManager& m = w.manager();
  m.Play("pop2", false, false);
  // A stopped channel stays in the list and still matches by its node's name, so the next Play
  // reuses it.
  m.Stop("pop2");
  m.Play("pop", false, false);  // reaches s_pop2; Sounds/pop is never loaded
  ASSERT_EQ(m.sounds.size(), 1u);
  EXPECT_EQ(w.scene().findPath("s_pop"), nullptr);
  EXPECT_EQ(m.sounds[0]->clip()->name, "pop2");
  EXPECT_TRUE(m.IsPlaying("pop"));
  m.Stop("pop");
  EXPECT_FALSE(m.sounds[0]->isPlaying());

  // The other way round there is no match: "s_pop" does not contain "s_pop2".
  ManagerWorld other;
  other.manager().Play("pop", false, false);
  other.manager().Play("pop2", false, false);
  EXPECT_EQ(other.manager().sounds.size(), 2u);
}

// Play is what makes channels; IsPlaying and Stop look among those that exist. No mixer is
// demanded, since no sound is expected.
TEST(SoundManagerTest, AskingOrStoppingANameNeverPlayedLoadsNothing) {
  ManagerWorld w;
  SoundManager& m = w.manager();
  EXPECT_FALSE(m.IsPlaying("boing"));
  m.Stop("boing");
  EXPECT_TRUE(m.sounds.empty());
  EXPECT_EQ(w.scene().findPath("s_boing"), nullptr);

  // A name without a resource plays nothing and makes no channel.
  testsupport::LogLines log;
  m.Play("nothing", true, true);
  EXPECT_TRUE(m.sounds.empty());
  EXPECT_EQ(w.scene().findPath("s_nothing"), nullptr);
  EXPECT_TRUE(log.contains("Sounds/nothing"));
}

// The manager remembers the pitch: it changes the channels it has and is also given to boing,
// whose channel is made after SetPitch.
TEST(SoundManagerTest, PitchReachesEveryChannelAndEachNewOne) {
  ManagerWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  SoundManager& m = w.manager();
  m.Play("pop", false, false);
  m.SetPitch(2.0f);
  EXPECT_EQ(m.sounds[0]->pitch(), 2.0f);
  m.StopAll();
  m.Play("boing", false, false);
  EXPECT_EQ(m.sounds[1]->pitch(), 2.0f);
  w.listen(0.2f);  // twice as fast: the 0.3 s clip is over after 0.15 s
  EXPECT_FALSE(m.IsPlaying("boing"));
}

// SetMute flags the channels that exist, and the state is remembered for later ones in another
// form: a channel first played while muted has its flag clear and volume 0.
TEST(SoundManagerTest, MuteReachesOnlyTheChannelsThatExistAndANewOneStartsSilent) {
  ManagerWorld w;
  ASSERT_NE(w.sound.mixer(), nullptr);
  SoundManager& m = w.manager();
  m.Play("pop", false, false);
  m.SetMute(true);
  EXPECT_TRUE(m.sounds[0]->mute());
  m.Play("boing", false, false);
  ASSERT_EQ(m.sounds.size(), 2u);
  EXPECT_FALSE(m.sounds[1]->mute());
  EXPECT_EQ(m.sounds[1]->volume(), 0.0f);
  EXPECT_TRUE(m.IsPlaying("boing"));
  EXPECT_LT(w.listen(0.1f), kSilent);
  // Pop is 0.1 s into its 0.3 s clip and would be heard once unmuted, so it is stopped to leave
  // boing alone.
  m.Stop("pop");
  m.SetMute(false);
  EXPECT_LT(w.listen(0.1f), kSilent) << "started at volume 0, it stays silent until played again";
  // The silent run is 0.2 s into its 0.3 s, so a restart is asked for, and the new start sets the
  // volume again.
  m.Play("boing", false, true);
  EXPECT_GT(w.listen(0.1f), kSilent);
}

TEST(SoundManagerTest, ChannelsLostWithTheirSceneAreMadeAgain) {
  ManagerWorld w;
  SoundManager& m = w.manager();
  m.Play("pop", false, false);
  // Marked before the load, the manager survives while the "s_pop" node goes with the old scene.
  // IsPlaying and Stop must then cope with a lost channel, and Play must make a new one without
  // keeping the lost entry beside it, so the list holds one.
  w.world->runtime().scenes().markPersistent(m.node());
  std::string error;
  ASSERT_TRUE(w.world->runtime().scenes().loadSceneFromJson(Json{{"nodes", Json::array()}}, "next.json", &error))
      << error;
  EXPECT_FALSE(m.IsPlaying("pop"));
  m.Stop("pop");
  m.Play("pop", false, false);
  ASSERT_EQ(m.sounds.size(), 1u);
  EXPECT_EQ(m.sounds[0]->node().scene(), w.world->runtime().scenes().activeScene());
}

TEST(SoundManagerTest, PickersFindTheFirstChannelWithoutAClipOrNotPlaying) {
  ManagerWorld w;
  EXPECT_EQ(MyUtils::GetEmptySrc({}), nullptr);
  EXPECT_EQ(MyUtils::GetNotPlaying({}), nullptr);
  SoundManager& m = w.manager();
  m.Play("pop", false, false);
  m.Play("boing", false, false);
  engine::AudioSource* pop = m.sounds[0].get();
  engine::AudioSource* boing = m.sounds[1].get();
  std::vector<engine::Ref<engine::AudioSource>> list = {pop, boing};
  EXPECT_EQ(MyUtils::GetEmptySrc(list), nullptr);
  // Without a mixer nothing plays, so the first channel is the answer; with one, both are playing
  // and there is none to return.
  EXPECT_EQ(MyUtils::GetNotPlaying(list), w.sound.mixer() ? nullptr : pop);
  if (w.sound.mixer()) {
    boing->stop();
    EXPECT_EQ(MyUtils::GetNotPlaying(list), boing);
  }
  auto* empty = m.node().addComponent<engine::AudioSource>();
  // A source without a clip is not playing either, so at the front of the list it is the answer of
  // both pickers.
  list.insert(list.begin(), empty);
  EXPECT_EQ(MyUtils::GetEmptySrc(list), empty);
  EXPECT_EQ(MyUtils::GetNotPlaying(list), empty);
}

}  // namespace
