// The OpenAL mixer on its loopback device: clips are small sine files written here, and what
// the mixer plays is read back as samples.
#include "platform/audio/OpenALMixer.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "platform/common/WorkQueue.h"
#include "support/SoundFiles.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenALMixer;

// 48000 frames a second. Times in these tests become frame numbers through this rate.
constexpr int kRate = OpenALMixer::kLoopbackRate;

/// One tone of a test clip: `hz` for `seconds`.
struct Tone {
  double hz;
  double seconds;
};

/// Interleaved stereo as the loopback renders it.
struct Samples {
  // Frame i has its left sample at 2i and its right sample at 2i + 1.
  std::vector<float> data;
  int frames() const { return static_cast<int>(data.size() / 2); }
  float left(int frame) const { return data[2 * frame]; }

  /// Largest magnitude on either channel between two times (seconds from the start).
  float peak(double from = 0, double to = 1e9) const {
    float p = 0;
    for (int i = frameAt(from); i < frameAt(to); ++i)
      p = std::max({p, std::abs(data[2 * i]), std::abs(data[2 * i + 1])});
    return p;
  }
  /// Amplitude of the `hz` component of the left channel between two times.
  double toneAmplitude(double hz, double from, double to) const {
    const int a = frameAt(from), b = frameAt(to);
    double re = 0, im = 0;
    for (int i = a; i < b; ++i) {
      const double phase = 2 * std::numbers::pi * hz * i / kRate;
      re += left(i) * std::cos(phase);
      im += left(i) * std::sin(phase);
    }
    return b > a ? 2 * std::hypot(re, im) / (b - a) : 0;
  }
  /// Time of the last sample louder than `threshold`; 0 if none.
  double lastSoundSeconds(float threshold = 1e-3f) const {
    for (int i = frames() - 1; i >= 0; --i)
      if (std::abs(data[2 * i]) > threshold || std::abs(data[2 * i + 1]) > threshold) return double(i + 1) / kRate;
    return 0;
  }
  int frameAt(double seconds) const {
    return static_cast<int>(std::lround(std::clamp(seconds * kRate, 0.0, double(frames()))));
  }
};

// Gives each test a loopback mixer, a folder for its clips and a copy of the log. Time in the
// loopback mixer passes only when a test renders or advances it, so the results don't depend on
// the machine's speed.
class AudioMixerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs in parallel out of each other's folders.
    dir_ = fs::temp_directory_path() / ("moolark-audio-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    engine::log::setStderrEnabled(false);
    // Attached before the mixer is created, so lines logged while it opens are captured too.
    sinkId_ = engine::log::attach([this](std::string_view line) { logLines_.emplace_back(line); });
    mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback);
    ASSERT_NE(mixer_, nullptr);
    ASSERT_EQ(mixer_->mode(), OpenALMixer::Mode::Loopback);
  }
  void TearDown() override {
    // The mixer goes while the sink is still attached, so anything it logs on closing still lands
    // in logLines_, and before the folder with its clips is deleted.
    mixer_.reset();
    engine::log::detach(sinkId_);
    engine::log::setStderrEnabled(true);
    fs::remove_all(dir_);
  }

  /// Writes the tones one after the other at `amplitude` on every channel, as Ogg Vorbis.
  std::string writeClip(const std::string& name, std::vector<Tone> tones, int channels = 1, double amplitude = 0.25,
                        int rate = kRate) {
    const std::string path = (dir_ / name).string();
    std::vector<float> frames;
    // The frame counter runs on across tones instead of starting again. With {440, 0.1} and {1500,
    // 0.3} at 48000 Hz the first tone fills frames 0 to 4799 and the second 4800 to 19199. An
    // empty list writes a file without samples.
    long long n = 0;
    for (const Tone& tone : tones)
      for (long long end = n + std::llround(tone.seconds * rate); n < end; ++n)
        for (int c = 0; c < channels; ++c)
          frames.push_back(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * tone.hz * n / rate)));
    std::string error;
    // The ASSERT macros need a function returning void, so the helpers that return a value use
    // EXPECT.
    EXPECT_TRUE(testsupport::writeOgg(path, frames, channels, rate, &error)) << error;
    return path;
  }
  engine::ClipId load(const std::string& path) {
    std::string error;
    const engine::ClipId clip = mixer_->loadClip(path, &error);
    EXPECT_NE(clip, 0u) << error;
    return clip;
  }
  /// A voice holding a 440 Hz clip of `seconds`.
  engine::VoiceId voiceWithTone(double seconds, double hz = 440) {
    const engine::VoiceId voice = mixer_->createVoice();
    EXPECT_NE(voice, 0u);
    // The counter gives each clip its own file name, so a second voice in the same test doesn't
    // overwrite the first one's file.
    mixer_->setClip(voice, load(writeClip("tone" + std::to_string(clipCount_++) + ".ogg", {{hz, seconds}})));
    return voice;
  }
  Samples render(double seconds) {
    Samples s;
    // Two floats a frame: 0.05 s is 2400 frames and 4800 floats. Each call carries on where the
    // previous one stopped, so two renders in a row hear consecutive stretches.
    s.data.resize(static_cast<std::size_t>(std::lround(seconds * kRate)) * 2);
    EXPECT_TRUE(mixer_->renderLoopback(s.data.data(), s.frames()));
    return s;
  }

  fs::path dir_;
  std::unique_ptr<OpenALMixer> mixer_;
  std::vector<std::string> logLines_;
  int sinkId_ = 0;
  int clipCount_ = 0;
};

TEST_F(AudioMixerTest, LoadsMonoAndStereoAtAnyRateWithTheirLength) {
  struct Case {
    const char* file;
    int channels;
    int rate;
  };
  // The last case has to be resampled to the mixer's rate and still keep its length and level.
  const Case cases[] = {{"mono.ogg", 1, kRate}, {"stereo.ogg", 2, kRate}, {"mono44100.ogg", 1, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const engine::ClipId clip = load(writeClip(c.file, {{440, 0.25}}, c.channels, 0.25, c.rate));
    EXPECT_NEAR(mixer_->clipLengthSeconds(clip), 0.25, 1e-3);
    const engine::VoiceId voice = mixer_->createVoice();
    mixer_->setClip(voice, clip);
    mixer_->play(voice);
    const Samples s = render(0.35);
    // Each sounds at the level it was written (0.25), mono on both sides alike.
    EXPECT_NEAR(s.toneAmplitude(440, 0.05, 0.2), 0.25, 0.015);
    EXPECT_NEAR(s.peak(0.05, 0.2), 0.25, 0.015);
    EXPECT_NEAR(s.lastSoundSeconds(0.01f), 0.25, 0.01);
    mixer_->destroyVoice(voice);
    mixer_->unloadClip(clip);
    // An unloaded id is still accepted here and reads as length 0.
    EXPECT_EQ(mixer_->clipLengthSeconds(clip), 0);
  }
}

TEST_F(AudioMixerTest, AFileDamagedPastItsFirstPageIsReportedWhenDecodedAndPlaysNothing) {
  // Its first and last pages read as a clip's (its length is known at once); the headers after
  // the first are damaged, which the decoder finds on a worker: one line naming the file.
  const std::string path = writeClip("damaged.ogg", {{440, 0.25}});
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t second = bytes.find("OggS", 4);
  ASSERT_NE(second, std::string::npos);
  for (std::size_t i = second + 40; i < second + 200 && i < bytes.size(); ++i) bytes[i] = '\x55';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  const engine::ClipId clip = load(path);
  EXPECT_NEAR(mixer_->clipLengthSeconds(clip), 0.25, 1e-3);
  const engine::VoiceId voice = mixer_->createVoice();
  mixer_->setClip(voice, clip);
  mixer_->play(voice);
  EXPECT_EQ(render(0.3).peak(0, 0.3), 0);
  ASSERT_EQ(logLines_.size(), 1u);
  EXPECT_NE(logLines_[0].find("could not decode sound '" + path + "'"), std::string::npos) << logLines_[0];
}

// Each file fails for a different reason, yet all give clip 0. The error goes to the caller's
// string if there is one and to the log if not, with the same text.
TEST_F(AudioMixerTest, UnreadableFileGivesNoClipAndAnErrorNamingTheFile) {
  const std::string garbage = (dir_ / "garbage.ogg").string();
  std::ofstream(garbage) << "this is not a sound file at all, just some text";
  const std::string empty = (dir_ / "empty.ogg").string();
  // The braces matter: with parentheses this would declare a new variable called empty instead of
  // creating the file.
  std::ofstream{empty};
  const std::string wav = (dir_ / "tone.wav").string();  // only Ogg Vorbis is decoded
  // The header contains zero bytes, so its length of 16 is given explicitly; a plain C string
  // would end at the first of them.
  std::ofstream(wav, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16) << std::string(28, '\0');
  // This file and the next are well-formed Ogg Vorbis, one with three channels and one with no
  // samples. Neither counts as a playable clip.
  const std::string surround = writeClip("surround.ogg", {{440, 0.1}}, 3);
  const std::string silent = writeClip("silent.ogg", {});
  const std::string missing = (dir_ / "missing.ogg").string();

  for (const std::string& path : {missing, garbage, empty, wav, surround, silent}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_EQ(mixer_->loadClip(path, &error), 0u);
    EXPECT_NE(error.find("'" + path + "' ["), std::string::npos) << error;
    EXPECT_TRUE(logLines_.empty());  // the caller reports it

    EXPECT_EQ(mixer_->loadClip(path, nullptr), 0u);
    ASSERT_EQ(logLines_.size(), 1u);
    EXPECT_EQ(logLines_[0], "Audio: " + error);
    // The next path starts by expecting an empty log.
    logLines_.clear();
  }
}

// A voice at volume zero still counts as playing, and its output is exactly zero rather than
// merely quiet.
TEST_F(AudioMixerTest, VoiceAtVolumeZeroRendersSilence) {
  const engine::VoiceId voice = voiceWithTone(0.2);
  mixer_->setVolume(voice, 0);
  mixer_->play(voice);
  EXPECT_TRUE(mixer_->isPlaying(voice));
  EXPECT_EQ(render(0.2).peak(), 0.0f);
}

TEST_F(AudioMixerTest, VolumeIsClampedToZeroToOne) {
  const engine::VoiceId voice = voiceWithTone(0.5);
  // Every call restarts the 0.5 s clip and renders only 0.1 s, so each level is measured on the
  // same stretch of tone.
  auto peakAt = [&](float volume) {
    mixer_->setVolume(voice, volume);
    mixer_->play(voice);
    return render(0.1).peak(0.02, 0.1);  // past the gain ramp
  };
  const float full = peakAt(1);
  EXPECT_GT(full, 0.1f);
  EXPECT_NEAR(peakAt(3), full, 1e-4);
  EXPECT_NEAR(peakAt(0.5f), full / 2, 1e-3);
  EXPECT_EQ(peakAt(-1), 0.0f);
  // NaN fails both comparisons of a plain clamp and would pass straight through, so this case
  // needs handling of its own.
  EXPECT_EQ(peakAt(std::nanf("")), 0.0f);
}

TEST_F(AudioMixerTest, TwoVoicesMixBothTones) {
  const engine::VoiceId low = voiceWithTone(0.5, 440);
  const engine::VoiceId high = voiceWithTone(0.5, 1500);
  mixer_->play(low);
  const Samples alone = render(0.2);
  // Restarting the low voice makes both renders begin at the same point of its clip, so the two
  // 440 Hz levels can be compared directly.
  mixer_->play(low);
  mixer_->play(high);
  const Samples both = render(0.2);

  EXPECT_GT(alone.toneAmplitude(440, 0.02, 0.2), 0.1);
  EXPECT_LT(alone.toneAmplitude(1500, 0.02, 0.2), 0.01);
  EXPECT_NEAR(both.toneAmplitude(440, 0.02, 0.2), alone.toneAmplitude(440, 0.02, 0.2), 0.01);
  EXPECT_GT(both.toneAmplitude(1500, 0.02, 0.2), 0.1);
  // Two tones of 0.25 peak near 0.5 together, comfortably above one and a half times a single
  // tone.
  EXPECT_GT(both.peak(0.02, 0.2), alone.peak(0.02, 0.2) * 1.5f);
}

TEST_F(AudioMixerTest, OneShotStopsByItselfAtTheEndOfItsClip) {
  const engine::VoiceId voice = voiceWithTone(0.1);
  EXPECT_FALSE(mixer_->isPlaying(voice));
  mixer_->play(voice);
  EXPECT_TRUE(mixer_->isPlaying(voice));
  const Samples first = render(0.05);
  EXPECT_TRUE(mixer_->isPlaying(voice));
  const Samples rest = render(0.1);
  EXPECT_FALSE(mixer_->isPlaying(voice));
  EXPECT_GT(first.peak(), 0.1f);
  // Half of the 0.1 s clip went into the first render, so 0.05 s is left for this one.
  EXPECT_NEAR(rest.lastSoundSeconds(), 0.05, 0.005);
}

TEST_F(AudioMixerTest, LoopingVoiceKeepsSoundingPastItsClip) {
  const engine::VoiceId voice = voiceWithTone(0.1);
  mixer_->setLoop(voice, true);
  mixer_->play(voice);
  // Five passes of the 0.1 s clip; the stretch measured below is the fifth.
  const Samples s = render(0.5);
  EXPECT_TRUE(mixer_->isPlaying(voice));
  EXPECT_GT(s.toneAmplitude(440, 0.4, 0.5), 0.1);

  // Dropping the loop lets the current pass finish.
  mixer_->setLoop(voice, false);
  // Longer than one whole pass, so the voice must have ended wherever in the clip it was.
  render(0.15);
  EXPECT_FALSE(mixer_->isPlaying(voice));
}

// The audible length is the clip's length divided by the pitch: 0.4 s at pitch 2 lasts 0.2 s and
// at 0.5 lasts 0.8 s. The one-second render covers the longest case, and the voice ends by itself
// before the next.
TEST_F(AudioMixerTest, PitchScalesTheAudibleLength) {
  const struct {
    float pitch;
    double seconds;
  } cases[] = {{1, 0.4}, {2, 0.2}, {0.5, 0.8}};
  const engine::VoiceId voice = voiceWithTone(0.4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pitch);
    mixer_->setPitch(voice, c.pitch);
    mixer_->play(voice);
    EXPECT_NEAR(render(1.0).lastSoundSeconds(), c.seconds, 0.005);
    EXPECT_FALSE(mixer_->isPlaying(voice));
  }
}

TEST_F(AudioMixerTest, StopSilencesAtOnce) {
  const engine::VoiceId voice = voiceWithTone(1.0);
  mixer_->play(voice);
  EXPECT_GT(render(0.05).peak(), 0.1f);
  mixer_->stop(voice);
  EXPECT_FALSE(mixer_->isPlaying(voice));
  // Up to 2 ms of fading tail is accepted after the stop.
  EXPECT_LT(render(0.05).lastSoundSeconds(), 0.002);
}

TEST_F(AudioMixerTest, MuteSilencesAndUnmuteRestoresTheVolume) {
  const engine::VoiceId voice = voiceWithTone(1.0);
  mixer_->setVolume(voice, 0.5f);
  mixer_->play(voice);
  const float half = render(0.05).peak(0.01, 0.05);

  mixer_->setMute(voice, true);
  EXPECT_LT(render(0.05).lastSoundSeconds(), 0.006);  // one mix period of fade
  EXPECT_TRUE(mixer_->isPlaying(voice));              // muted voices go on playing
  mixer_->setVolume(voice, 1.0f);                     // a volume change does not unmute
  EXPECT_EQ(render(0.05).peak(), 0.0f);

  mixer_->setMute(voice, false);
  EXPECT_NEAR(render(0.05).peak(0.01, 0.05), half * 2, 1e-3);
  mixer_->setVolume(voice, 0.5f);
  EXPECT_NEAR(render(0.05).peak(0.01, 0.05), half, 1e-3);
}

TEST_F(AudioMixerTest, PlayWhilePlayingRestartsFromTheBeginning) {
  // 0.1 s at 440 Hz, then 0.3 s at 1500 Hz: what plays right after a restart tells where it is.
  const engine::VoiceId voice = mixer_->createVoice();
  mixer_->setClip(voice, load(writeClip("two-tones.ogg", {{440, 0.1}, {1500, 0.3}})));
  mixer_->play(voice);
  // At 0.2 s the voice is well into the second tone, so a restart that merely carried on would be
  // heard as 1500 Hz.
  const Samples before = render(0.2);
  EXPECT_GT(before.toneAmplitude(1500, 0.15, 0.2), 0.1);

  mixer_->play(voice);
  const Samples after = render(0.5);
  EXPECT_GT(after.toneAmplitude(440, 0.01, 0.09), 0.1);
  EXPECT_LT(after.toneAmplitude(1500, 0.01, 0.09), 0.01);
  // The full 0.4 s of the clip follows the restart.
  EXPECT_NEAR(after.lastSoundSeconds(), 0.4, 0.005);
}

TEST_F(AudioMixerTest, SetClipStopsTheVoiceAndPlaysTheNewClipNext) {
  const engine::VoiceId voice = voiceWithTone(1.0, 440);
  mixer_->setLoop(voice, true);
  mixer_->play(voice);
  render(0.05);
  mixer_->setClip(voice, load(writeClip("high.ogg", {{1500, 0.2}})));
  EXPECT_FALSE(mixer_->isPlaying(voice));
  EXPECT_LT(render(0.05).lastSoundSeconds(), 0.002);

  mixer_->play(voice);
  const Samples s = render(0.3);
  EXPECT_GT(s.toneAmplitude(1500, 0.02, 0.18), 0.1);
  EXPECT_LT(s.toneAmplitude(440, 0.02, 0.18), 0.01);
  EXPECT_TRUE(mixer_->isPlaying(voice));  // the loop flag stays with the voice

  // Clip 0 takes the clip away, and a voice without one can't be started even with its loop flag
  // set.
  mixer_->setClip(voice, 0);
  mixer_->play(voice);
  EXPECT_FALSE(mixer_->isPlaying(voice));
}

// Two voices share one clip, and unloading it stops both. Playing one of them afterwards does
// nothing, as its clip is gone.
TEST_F(AudioMixerTest, UnloadingAPlayingClipSilencesItsVoices) {
  const engine::ClipId clip = load(writeClip("tone.ogg", {{440, 1.0}}));
  const engine::VoiceId a = mixer_->createVoice(), b = mixer_->createVoice();
  for (const engine::VoiceId v : {a, b}) {
    mixer_->setClip(v, clip);
    mixer_->play(v);
  }
  render(0.05);
  mixer_->unloadClip(clip);
  EXPECT_FALSE(mixer_->isPlaying(a));
  EXPECT_FALSE(mixer_->isPlaying(b));
  mixer_->play(a);
  EXPECT_FALSE(mixer_->isPlaying(a));
  EXPECT_EQ(render(0.05).lastSoundSeconds(), 0);
}

TEST_F(AudioMixerTest, DestroyedVoiceIsIgnoredWithALogLine) {
  const engine::VoiceId voice = voiceWithTone(1.0);
  mixer_->play(voice);
  mixer_->destroyVoice(voice);
  EXPECT_EQ(render(0.05).peak(), 0.0f);

  logLines_.clear();
  mixer_->play(voice);
  mixer_->setVolume(voice, 1);
  EXPECT_FALSE(mixer_->isPlaying(voice));
  // One line for each use of the dead id: play, setVolume and isPlaying.
  EXPECT_EQ(logLines_.size(), 3u);
  EXPECT_EQ(render(0.05).peak(), 0.0f);

  logLines_.clear();
  mixer_->play(0);  // "none" is not an error
  EXPECT_TRUE(logLines_.empty());
}

TEST_F(AudioMixerTest, PausedDeviceIsSilentAndHoldsItsVoices) {
  const engine::VoiceId voice = voiceWithTone(0.2);
  mixer_->play(voice);
  render(0.1);
  mixer_->pauseDevice();
  // The pause lasts far longer than the 0.1 s left in the clip, so a voice that ran on underneath
  // would have ended by now.
  EXPECT_EQ(render(0.5).peak(), 0.0f);
  EXPECT_TRUE(mixer_->isPlaying(voice));

  mixer_->resumeDevice();
  const Samples rest = render(0.3);
  EXPECT_NEAR(rest.lastSoundSeconds(), 0.1, 0.005);  // the second half, not lost to the pause
  EXPECT_FALSE(mixer_->isPlaying(voice));
}

TEST_F(AudioMixerTest, AdvanceMixesTheFramesOfEachDeltaCarryingTheFraction) {
  long long frames = 0;
  float peak = 0;
  // The sink gets n frames of interleaved stereo, that is 2 * n floats. It writes to locals of
  // this test by reference, so it must not be called once the test is over.
  mixer_->setSink([&](const float* samples, int n) {
    frames += n;
    for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(samples[i]));
  });
  const engine::VoiceId voice = voiceWithTone(0.5);
  mixer_->play(voice);
  for (int i = 0; i < 600; ++i) mixer_->advance(1 / 60.0f);
  // 600 steps of 1/60 s are 10 s, or 480000 frames at about 800 a step. One frame of slack covers
  // the rounding of the float delta.
  EXPECT_NEAR(frames, 10LL * kRate, 1);
  EXPECT_GT(peak, 0.1f);
  EXPECT_FALSE(mixer_->isPlaying(voice));  // the voice moved on with the frames

  frames = 0;
  // Whole frames have to come out as 24 for every five calls. Dropping the fraction each time
  // would give 40000 frames instead of 48000.
  for (int i = 0; i < 10000; ++i) mixer_->advance(0.0001f);  // 4.8 frames each
  EXPECT_NEAR(frames, kRate, 1);
  // Zero, negative and NaN deltas mix nothing, and they must not disturb the carried fraction
  // either.
  mixer_->advance(0);
  mixer_->advance(-1);
  mixer_->advance(std::nanf(""));
  EXPECT_NEAR(frames, kRate, 1);

  // Without a sink the frames still pass.
  mixer_->setSink(nullptr);
  mixer_->play(voice);
  mixer_->advance(0.6f);
  EXPECT_FALSE(mixer_->isPlaying(voice));
}

// OpenAL works on whichever context is current, so each mixer has to select its own before using
// it. Here calls on the two alternate, and neither may hear the other's voice or lose its own when
// the other is destroyed.
TEST_F(AudioMixerTest, SeveralMixersKeepTheirOwnVoices) {
  auto other = OpenALMixer::create(OpenALMixer::Mode::Loopback);
  ASSERT_NE(other, nullptr);
  const engine::VoiceId voice = voiceWithTone(0.5);
  const engine::VoiceId otherVoice = other->createVoice();
  other->setClip(otherVoice, other->loadClip(writeClip("other.ogg", {{1500, 0.5}}), nullptr));
  other->play(otherVoice);
  mixer_->play(voice);

  const Samples mine = render(0.2);
  EXPECT_GT(mine.toneAmplitude(440, 0.02, 0.2), 0.1);
  EXPECT_LT(mine.toneAmplitude(1500, 0.02, 0.2), 0.01);
  other.reset();
  EXPECT_TRUE(mixer_->isPlaying(voice));
  EXPECT_GT(render(0.1).peak(), 0.1f);
}

// A long clip is streamed through a few queued buffers; what it plays is the whole decode's
// mix to the last sample, across the loop seam and after a restart.
TEST_F(AudioMixerTest, StreamedClipPlaysSampleForSampleAsTheWholeDecode) {
  // Music-like: two tones and a little noise, stereo at 44100 Hz (resampled as it plays).
  constexpr int kFileRate = 44100;
  std::vector<float> frames;
  unsigned noise = 1;
  for (int i = 0; i < 3 * kFileRate; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double t = double(i) / kFileRate;
    const float v =
        static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 330 * t) +
                           0.1 * std::sin(2 * std::numbers::pi * 1234 * t) + 0.02 * ((noise >> 16) / 32768.0 - 1));
    frames.insert(frames.end(), {v, -v});
  }
  const std::string path = (dir_ / "music.ogg").string();
  std::string error;
  ASSERT_TRUE(testsupport::writeOgg(path, frames, 2, kFileRate, &error)) << error;

  auto play = [&](double streamLongerThan, bool loop, double seconds, bool restart, bool loopHalfWay) {
    auto mixer = OpenALMixer::create(OpenALMixer::Mode::Loopback, false, streamLongerThan);
    const engine::VoiceId voice = mixer->createVoice();
    mixer->setClip(voice, mixer->loadClip(path, nullptr));
    mixer->setLoop(voice, loop);
    mixer->play(voice);
    Samples s;
    s.data.resize(static_cast<std::size_t>(std::lround(seconds * kRate)) * 2);
    const int half = s.frames() / 2;
    mixer->renderLoopback(s.data.data(), half);
    if (restart) mixer->play(voice);
    if (loopHalfWay) mixer->setLoop(voice, true);  // the decoder ahead of it may have met the end
    mixer->renderLoopback(s.data.data() + 2 * half, s.frames() - half);
    return std::make_pair(s, mixer->isPlaying(voice));
  };
  const struct {
    const char* name;
    bool loop, restart;
    double seconds;
    bool loopHalfWay = false;
  } cases[] = {{"once, past its end", false, false, 3.5},
               {"looped twice round", true, false, 7.0},
               {"restarted half-way", false, true, 7.0},
               {"looped from half-way, near its end", false, false, 5.6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [streamed, streamedPlaying] = play(1.0, c.loop, c.seconds, c.restart, c.loopHalfWay);
    const auto [whole, wholePlaying] = play(60.0, c.loop, c.seconds, c.restart, c.loopHalfWay);
    ASSERT_EQ(streamed.data.size(), whole.data.size());
    int differing = 0;
    for (std::size_t i = 0; i < whole.data.size(); ++i) differing += streamed.data[i] != whole.data[i];
    EXPECT_EQ(differing, 0);
    EXPECT_GT(whole.peak(), 0.2f);
    EXPECT_EQ(streamedPlaying, c.loop || c.loopHalfWay);
    EXPECT_EQ(streamedPlaying, wholePlaying);
  }
}

// Whether this machine has an output device decides the mode; both outcomes are checked.
TEST_F(AudioMixerTest, DeviceModePlaysOnItsOwnOrFallsBackToLoopbackWithOneLine) {
  const std::string clip = writeClip("long.ogg", {{440, 0.5}});
  logLines_.clear();
  auto device = OpenALMixer::create(OpenALMixer::Mode::Device);
  ASSERT_NE(device, nullptr);

  float frame[2];
  if (device->mode() == OpenALMixer::Mode::Loopback) {
    ASSERT_EQ(logLines_.size(), 1u);
    // rfind with position 0 tests for a prefix; the bracketed reason that follows varies between
    // machines.
    EXPECT_EQ(logLines_[0].rfind("Audio: no audio output device found; the game runs silent [", 0), 0u) << logLines_[0];
    EXPECT_EQ(device->sampleRate(), kRate);
    EXPECT_TRUE(device->renderLoopback(frame, 1));
  } else {
    ASSERT_EQ(logLines_.size(), 1u);
    EXPECT_EQ(logLines_[0].rfind("Audio: output '", 0), 0u) << logLines_[0];
    // A real device pulls its own samples, so rendering by hand is refused and advance hands
    // nothing to the sink.
    EXPECT_FALSE(device->renderLoopback(frame, 1));
    int sinkCalls = 0;
    device->setSink([&](const float*, int) { ++sinkCalls; });
    device->advance(0.1f);
    EXPECT_EQ(sinkCalls, 0);
  }

  // A device pause holds voices without ending them.
  const engine::VoiceId voice = device->createVoice();
  device->setClip(voice, device->loadClip(clip, nullptr));
  // With a real device time passes by itself, so the voice loops to keep the clip's end from
  // affecting the checks.
  device->setLoop(voice, true);
  device->play(voice);
  device->pauseDevice();
  // Repeating a pause or a resume must not upset the voice's state.
  device->pauseDevice();
  EXPECT_TRUE(device->isPlaying(voice));
  device->resumeDevice();
  device->resumeDevice();
  EXPECT_TRUE(device->isPlaying(voice));
}

}  // namespace

namespace {

TEST_F(AudioMixerTest, DeferredMixerOpensWithItsFirstClipAndKeepsAPauseAskedBefore) {
  // Replaces the fixture's mixer, so the helpers below work on the deferred one.
  mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback, /*deferOpen=*/true);
  ASSERT_NE(mixer_, nullptr);
  mixer_->advance(0.1f);  // nothing to mix yet: no device was needed
  mixer_->pauseDevice();
  // The voice is created before any clip is loaded, so it needs a valid id while the device is
  // still unopened. Loading its clip then opens the device, which has to start out paused.
  const engine::VoiceId voice = voiceWithTone(0.5);
  mixer_->play(voice);
  EXPECT_EQ(render(0.1).peak(), 0.0f);
  mixer_->resumeDevice();
  EXPECT_GT(render(0.1).peak(), 0.1f);
}

}  // namespace

namespace {

// The shipped clips, as the game mixes them: several fingers pulling at once never reach full
// scale, and one squirt alone sounds exactly as it was made.
std::string shippedClip(const std::string& name) {
  return std::string(MOOLARK_ASSET_DIR) + "/sounds/sfx/" + name + ".ogg";
}
// Loud enough together to pass full scale (the squirts alone are soft and never do).
const char* const kLoudClipsTogether[] = {"cow_squirt1", "cow_squirt2", "jingle", "baa", "bleat", "moo"};

/// Starts every clip at once on its own voice of `mixer`.
void playTogether(OpenALMixer& mixer, const std::vector<std::string>& paths) {
  std::vector<engine::VoiceId> voices;
  for (const std::string& path : paths) {
    voices.push_back(mixer.createVoice());
    mixer.setClip(voices.back(), mixer.loadClip(path, nullptr));
  }
  // Started in a loop of their own once everything is loaded. On a real device the first voices
  // would otherwise be well ahead by the time the last file was decoded.
  for (const engine::VoiceId v : voices) mixer.play(v);
}

// Decodes the file directly, bypassing the mixer, to learn the largest sample magnitude at the
// file's own rate.
float decodedPeak(const std::string& path) {
  OggVorbis_File file;
  EXPECT_EQ(ov_fopen(path.c_str(), &file), 0) << path;
  float peak = 0;
  float** pcm = nullptr;
  int link = 0;
  // The read returns the number of frames, 0 at the end and a negative value on an error. The
  // sample pointers belong to the decoder and hold only until the next read, and the channel count
  // is asked for again each time because a chained file can change it between links.
  while (const long frames = ov_read_float(&file, &pcm, 4096, &link)) {
    if (frames < 0) break;
    for (int c = 0; c < ov_info(&file, link)->channels; ++c)
      for (long i = 0; i < frames; ++i) peak = std::max(peak, std::abs(pcm[c][i]));
  }
  // This closes the file as well as freeing the decoder.
  ov_clear(&file);
  return peak;
}

TEST_F(AudioMixerTest, SquirtsPlayedTogetherStayUnderFullScale) {
  std::vector<std::string> every;
  for (const char* clip : {"click", "cow_squirt1", "cow_squirt2", "goat_squirt1", "goat_squirt2", "sheep_squirt1",
                           "sheep_squirt2", "moo", "bleat", "baa", "press", "jingle"})
    every.push_back(shippedClip(clip));
  every.push_back(std::string(MOOLARK_ASSET_DIR) + "/sounds/music/music.ogg");
  std::vector<std::string> four;
  for (const char* clip : kLoudClipsTogether) four.push_back(shippedClip(clip));

  for (const auto& mix : {four, every}) {
    SCOPED_TRACE(std::to_string(mix.size()) + " clips at once");
    // A fresh mixer for each mix, so no voice or limiter state carries over from the one before.
    mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback);
    playTogether(*mixer_, mix);
    const Samples s = render(1.0);
    const float peak = s.peak();
    std::printf("%zu clips at once: peak %.2f dBFS\n", mix.size(), 20 * std::log10(peak));
    // Full scale is 1.0, or 0 dBFS, and 0.8 is about -1.9 dBFS, so the peak has to land in that
    // narrow band.
    EXPECT_GT(peak, 0.8f);  // limited, not turned down as a whole
    EXPECT_LT(peak, 1.0f);
  }
}

TEST_F(AudioMixerTest, OneSquirtAloneKeepsItsLevel) {
  for (const char* clip : {"cow_squirt1", "goat_squirt2", "sheep_squirt1"}) {
    SCOPED_TRACE(clip);
    // Each clip gets a new mixer, since the previous clip could otherwise still be sounding.
    mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback);
    playTogether(*mixer_, {shippedClip(clip)});
    // The clips are made at 44100 Hz: resampling to 48000 Hz moves a peak by a few percent.
    const float made = decodedPeak(shippedClip(clip));
    // The allowance grows with the clip's level: a peak of 0.5 may come out between 0.48 and 0.52.
    EXPECT_NEAR(render(1.0).peak(), made, made * 0.04f);
  }
}

TEST_F(AudioMixerTest, WithoutAnOutputDeviceSaysSoInOneLineAndMixesOffline) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // as on a machine without a sound card
  // SDL finds no driver by this name, so opening the output fails on any machine. The variable is
  // removed right after, leaving later tests the normal choice of driver.
  auto device = OpenALMixer::create(OpenALMixer::Mode::Device);
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->mode(), OpenALMixer::Mode::Loopback);
  ASSERT_EQ(logLines_.size(), 1u);
  EXPECT_EQ(logLines_[0].rfind("Audio: no audio output device found; the game runs silent [", 0), 0u) << logLines_[0];
  float frame[2];
  // The fallback is a full loopback mixer that can still be rendered by hand.
  EXPECT_TRUE(device->renderLoopback(frame, 1));
}

// SDL's disk driver stands in for a sound card: the device path gets the same limited mix.
TEST_F(AudioMixerTest, DeviceModeSendsTheLimitedMixToTheOutputDevice) {
  const std::string out = (dir_ / "device.raw").string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  auto device = OpenALMixer::create(OpenALMixer::Mode::Device);
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->mode(), OpenALMixer::Mode::Device);
  // Small periods, as the device took them: a squirt reaches it within 20 ms.
  ASSERT_EQ(logLines_.size(), 1u);
  EXPECT_EQ(logLines_[0].rfind("Audio: output 'disk' at 48000 Hz: 256 frames a period asked, 256 given; 10.7 ms", 0),
            0u)
      << logLines_[0];
  const OpenALMixer::OutputPeriod period = device->outputPeriod();
  EXPECT_EQ(period.rate, kRate);
  EXPECT_EQ(period.askedFrames, 256);
  EXPECT_GT(period.givenFrames, 0);
  EXPECT_LE(period.latencyMs(), 20.0);

  std::vector<std::string> four;
  for (const char* clip : kLoudClipsTogether) four.push_back(shippedClip(clip));
  playTogether(*device, four);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  device.reset();  // closes the file

  std::ifstream in(out, std::ios::binary);  // what SDL was given: 48000 Hz stereo floats
  float value = 0, peak = 0;
  int count = 0;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) {
    peak = std::max(peak, std::abs(value));
    ++count;
  }
  EXPECT_GT(count, kRate / 10);
  EXPECT_GT(peak, 0.8f);
  EXPECT_LT(peak, 1.0f);
}

}  // namespace

namespace {

/// Every shared worker held busy, as while a scene's pictures decode, until release() (ten
/// seconds at the most).
struct BusyWorkers {
  BusyWorkers() {
    platform::WorkQueue& workers = platform::WorkQueue::shared();
    for (unsigned i = 0; i < workers.threadCount(); ++i)
      busy.push_back(workers.submit([gate = gate] { gate.wait_for(std::chrono::seconds(10)); }, true));
  }
  ~BusyWorkers() { release(); }
  void release() {
    if (std::exchange(released, true)) return;
    promise.set_value();
    for (auto& b : busy) b.wait();
  }

  std::promise<void> promise;
  std::shared_future<void> gate = promise.get_future().share();
  std::vector<std::future<void>> busy;
  bool released = false;
};

// Every worker held busy when the game makes and plays its first sound: neither the device's
// opening nor the clip's decoding, both on those workers, holds the calls; the sound starts
// once they are free. Both with the device still opening and with it open. (The loopback's
// own mix waits for what was played: it mixes offline; a device's mix is pulled by its own
// thread.)
TEST_F(AudioMixerTest, SoundCallsDoNotWaitForBusyWorkersAndTheSoundStartsOnceTheyAreFree) {
  for (const bool deferOpen : {true, false}) {
    SCOPED_TRACE(deferOpen ? "the device still opening" : "the device open");
    const std::string path = writeClip(std::string("late") + (deferOpen ? "1" : "2") + ".ogg", {{440, 0.5}});
    BusyWorkers busy;
    mixer_ = OpenALMixer::create(OpenALMixer::Mode::Loopback, deferOpen);
    ASSERT_NE(mixer_, nullptr);

    const auto start = std::chrono::steady_clock::now();
    const engine::VoiceId voice = mixer_->createVoice();
    EXPECT_NE(voice, 0u);
    mixer_->setClip(voice, load(path));
    mixer_->play(voice);
    EXPECT_TRUE(mixer_->isPlaying(voice)) << "to the game it plays";
    // Held until released, the workers would hold the calls for ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    busy.release();
    EXPECT_GT(render(0.1).peak(), 0.1f) << "the sound starts once the workers are free";
  }
}

// A streamed clip's next chunk decodes on a worker. With every worker busy, playing it,
// stopping it, playing it again and giving a voice another clip wait for none of them: the
// chunk on its way is let go of, with the decoder it reads, and the file is opened again. Once
// the workers are free the voice plays from its start, sample for sample as a run that never
// waited (the loopback's mix waits for the chunks it needs).
TEST_F(AudioMixerTest, AStreamsPlayStopAndNewClipWaitForNoBusyWorker) {
  const std::string path = writeClip("long.ogg", {{330, 2.0}, {550, 1.0}});
  auto run = [&](bool busyWorkers, std::chrono::steady_clock::duration& calls) {
    auto mixer = OpenALMixer::create(OpenALMixer::Mode::Loopback, false, /*streamLongerThanSeconds=*/0.5);
    const engine::ClipId clip = mixer->loadClip(path, nullptr);
    const engine::VoiceId voice = mixer->createVoice(), other = mixer->createVoice();
    std::optional<BusyWorkers> busy;
    if (busyWorkers) busy.emplace();
    const auto start = std::chrono::steady_clock::now();
    mixer->setClip(voice, clip);
    mixer->play(voice);
    mixer->stop(voice);
    mixer->play(voice);
    mixer->setClip(other, clip);
    mixer->play(other);
    mixer->setClip(other, 0);
    calls = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(mixer->isPlaying(voice));
    busy.reset();
    Samples s;
    s.data.resize(static_cast<std::size_t>(kRate) * 2 * 2);
    EXPECT_TRUE(mixer->renderLoopback(s.data.data(), s.frames()));
    return s;
  };
  std::chrono::steady_clock::duration waited{}, free{};
  const Samples late = run(true, waited), early = run(false, free);
  // Held until released, the workers would hold the calls for ten seconds.
  EXPECT_LT(waited, std::chrono::seconds(2));
  ASSERT_EQ(late.data.size(), early.data.size());
  int differing = 0;
  for (std::size_t i = 0; i < early.data.size(); ++i) differing += late.data[i] != early.data[i];
  EXPECT_EQ(differing, 0);
  EXPECT_GT(early.peak(), 0.2f);
}

// On a device the frames feed the stream. A chunk still on a busy worker holds no frame for
// longer than a moment (kMaxFrameWait), the voice plays on to the game, and the stream takes
// up again once the worker is free: what the device is given sounds, falls silent, and sounds
// again. SDL's disk driver stands in for a sound card.
TEST_F(AudioMixerTest, OnADeviceAChunkLateOnABusyWorkerHoldsNoFrameAndTheStreamGoesOn) {
  const std::string out = (dir_ / "device.raw").string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  auto device = OpenALMixer::create(OpenALMixer::Mode::Device, false, /*streamLongerThanSeconds=*/0.5);
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->mode(), OpenALMixer::Mode::Device);
  const engine::VoiceId voice = device->createVoice();
  device->setClip(voice, device->loadClip(writeClip("long.ogg", {{440, 5.0}}), nullptr));
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      device->advance(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  };
  {
    BusyWorkers busy;
    const auto start = std::chrono::steady_clock::now();
    device->play(voice);
    frames(20);  // its first chunk plays out meanwhile
    // Each frame may wait 50 ms; held until released, the workers would hold it ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(device->isPlaying(voice));
  }
  frames(40);
  EXPECT_TRUE(device->isPlaying(voice));
  device.reset();  // closes the file

  // What SDL was given, 48000 Hz stereo floats, as the loudest sample of every 10 ms.
  std::ifstream in(out, std::ios::binary);
  std::vector<float> peaks;
  float value = 0;
  for (int n = 0; in.read(reinterpret_cast<char*>(&value), sizeof value); ++n) {
    if (n % (kRate / 100 * 2) == 0) peaks.push_back(0);
    peaks.back() = std::max(peaks.back(), std::abs(value));
  }
  const auto loud = [](float p) { return p > 0.1f; };
  const auto sounded = std::find_if(peaks.begin(), peaks.end(), loud);
  const auto silent = std::find_if_not(sounded, peaks.end(), loud);
  const auto again = std::find_if(silent, peaks.end(), loud);
  EXPECT_NE(sounded, peaks.end()) << "the first chunk sounded";
  EXPECT_NE(again, peaks.end()) << "the stream took up again after its late chunk";
}

}  // namespace
