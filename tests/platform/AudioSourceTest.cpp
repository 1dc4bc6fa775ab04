// The AudioSource component over the real loopback mixer: scene data in, samples out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "platform/audio/OpenALMixer.h"
#include "support/SoundFiles.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::AudioSource;
using engine::Json;
using platform::OpenALMixer;

// Plays AudioSource components built from scene data through a loopback mixer and judges them by
// the samples that come out. The fixture writes a short tone into a temporary folder, creates the
// mixer, then a Runtime that is handed a plain pointer to it. loadSpeaker() puts a one-node scene
// into that Runtime, and renderPeak() pulls audio from the mixer. Rendering moves playback on, so
// the order and length of the renders matter within a test. The last test has no mixer and checks
// that the component still keeps its settings.
constexpr int kRate = OpenALMixer::kLoopbackRate;
constexpr double kClipSeconds = 0.3;

class AudioSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path / "sounds" / "Sounds");
    // A failed ASSERT inside writeTone() leaves only that helper and SetUp() goes on, but the
    // recorded fatal failure still keeps the test body from running.
    writeTone((dir_.path / "sounds" / "Sounds" / "tone.ogg").string());
    engine::log::setStderrEnabled(false);
    mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback);
    ASSERT_NE(mixer_, nullptr);
    engine::RuntimeConfig config;
    config.assetDir = dir_.path.string();
    runtime_ = std::make_unique<engine::Runtime>(config, engine::RuntimeServices{.mixer = mixer_.get()});
  }
  void TearDown() override {
    // The Runtime goes first because it was given a raw pointer to the mixer, which must outlive
    // it.
    runtime_.reset();
    mixer_.reset();
    engine::log::setStderrEnabled(true);
  }

  static void writeTone(const std::string& path) {
    std::string error;
    ASSERT_TRUE(testsupport::writeOgg(path, testsupport::sine(440, kClipSeconds, kRate), 1, kRate, &error)) << error;
  }

  /// Loads a scene of one node "Speaker" holding `component`; returns its AudioSource.
  AudioSource* loadSpeaker(Json component) {
    component["type"] = "AudioSource";
    const Json doc = {{"nodes", Json::array({{{"name", "Speaker"}, {"components", Json::array({component})}}})}};
    std::string error;
    // EXPECT, since ASSERT only compiles in functions returning void; callers check the returned
    // pointer instead.
    EXPECT_TRUE(runtime_->scenes().loadSceneFromJson(doc, "speaker.json", &error)) << error;
    engine::Node* node = runtime_->scenes().activeScene()->find("Speaker");
    return node ? node->getComponent<AudioSource>() : nullptr;
  }

  /// Peak of the next `seconds` of mixed output, past the first mix period (gain ramps).
  float renderPeak(double seconds) {
    // Two interleaved floats per stereo frame; the mixer is told the number of frames, hence the
    // division by 2.
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate) * 2);
    EXPECT_TRUE(mixer_->renderLoopback(samples.data(), static_cast<int>(samples.size() / 2)));
    float peak = 0;
    // Index 1024 is frame 512 in stereo. A render of 512 frames or fewer would return 0 and pass
    // for silence, so the time asked for must be longer than that.
    for (std::size_t i = 2 * 512; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
  }

  const testsupport::TempDir dir_{"source"};
  std::unique_ptr<OpenALMixer> mixer_;
  std::unique_ptr<engine::Runtime> runtime_;
};

TEST_F(AudioSourceTest, SceneDataSetsEveryFieldAndPlayOnAwakePlays) {
  AudioSource* source = loadSpeaker({{"clip", "Sounds/tone"},
                                     {"loop", true},
                                     {"volume", 0.5},
                                     {"mute", false},
                                     {"pitch", 1.0},
                                     {"playOnAwake", true}});
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->clip(), nullptr);
  EXPECT_EQ(source->clip()->name, "tone");
  EXPECT_TRUE(source->loop());
  EXPECT_FLOAT_EQ(source->volume(), 0.5f);

  EXPECT_TRUE(source->isPlaying());
  // Called only to use up the 0.3 s of the clip; a source that did not loop would have nothing
  // left for the next render.
  renderPeak(kClipSeconds);
  EXPECT_GT(renderPeak(0.2), 0.05f);  // looping on past the clip's end
  EXPECT_TRUE(source->isPlaying());

  const Json fields = engine::writeFields(*source->typeInfo(), source);
  std::vector<std::string> names;
  for (const auto& [name, value] : fields.items()) names.push_back(name);
  // Sorted so that only the set of names counts; comparing the whole list catches an extra field
  // as well as a missing one.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"clip", "loop", "mute", "pitch", "playOnAwake", "volume"}));
}

TEST_F(AudioSourceTest, SettingsMadeBeforeTheFirstPlayReachTheVoice) {
  AudioSource* source = loadSpeaker({{"clip", "Sounds/tone"}});
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->isPlaying());  // no playOnAwake
  source->setMute(true);
  source->setVolume(0.5f);
  source->play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(renderPeak(0.1), 0.0f);

  source->setMute(false);
  // The three renders in this test ask for 0.1 s each, 0.3 s together, which is no more than the
  // clip lasts.
  const float half = renderPeak(0.1);
  source->setVolume(7);  // clamped to 1
  EXPECT_FLOAT_EQ(source->volume(), 1.0f);
  // Going from volume 0.5 to 1 doubles the amplitude: a peak of 0.2 before would have to be 0.4
  // now, give or take 0.001.
  EXPECT_NEAR(renderPeak(0.1), 2 * half, 1e-3);
  source->setVolume(-1);
  EXPECT_FLOAT_EQ(source->volume(), 0.0f);

  source->stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlayWithoutAClipPlaysNothing) {
  AudioSource* source = loadSpeaker({{"playOnAwake", true}});
  ASSERT_NE(source, nullptr);
  source->play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(renderPeak(0.05), 0.0f);

  source->setClip(runtime_->resources().sound("Sounds/tone"));
  source->play();
  EXPECT_TRUE(source->isPlaying());
  source->setClip(nullptr);  // stops, as any clip change does
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, DestroyingTheNodeSilencesItsVoice) {
  AudioSource* source = loadSpeaker({{"clip", "Sounds/tone"}, {"loop", true}, {"playOnAwake", true}});
  ASSERT_NE(source, nullptr);
  EXPECT_GT(renderPeak(0.05), 0.05f);
  // The node is destroyed through a queue, so the flush has to come before the render. From then
  // on only the mixer is asked, not the source.
  source->node().destroy();
  runtime_->flushDestroyQueue();
  EXPECT_EQ(renderPeak(0.05), 0.0f);
}

TEST(AudioSourceWithoutMixerTest, EveryOperationIsANoOp) {
  engine::log::setStderrEnabled(false);
  engine::Runtime runtime(engine::RuntimeConfig{});
  // Declared after the Runtime, so it is destroyed before it.
  engine::Node node("Speaker");
  auto* source = node.addComponent<AudioSource>();
  auto clip = std::make_shared<engine::SoundClip>();
  clip->clip = 1;
  source->setClip(clip);
  source->setLoop(true);
  source->setMute(true);
  source->play();
  EXPECT_FALSE(source->isPlaying());
  source->stop();
  EXPECT_TRUE(source->mute());  // the settings are still kept
  engine::log::setStderrEnabled(true);
}

}  // namespace
