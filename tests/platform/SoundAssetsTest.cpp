// The synthesised sounds in the built asset folder: every clip the game names is there,
// decodes, is audible, has headroom, starts and ends without a click, and the music loops
// without a seam.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Decoded {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  ///< interleaved
  std::string error;

  std::size_t frames() const { return channels ? samples.size() / channels : 0; }
  double seconds() const { return rate ? double(frames()) / rate : 0; }
  float at(std::size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

Decoded decode(const std::string& path) {
  Decoded d;
  OggVorbis_File file;
  if (const int result = ov_fopen(path.c_str(), &file); result != 0) {
    d.error = "not an Ogg Vorbis file (" + std::to_string(result) + ")";
    return d;
  }
  d.channels = ov_info(&file, -1)->channels;
  d.rate = static_cast<int>(ov_info(&file, -1)->rate);
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  float** pcm = nullptr;
  int link = 0;
  while (const long frames = ov_read_float(&file, &pcm, 4096, &link)) {
    if (frames < 0) {
      d.error = "damaged data (" + std::to_string(frames) + ")";
      break;
    }
    for (long i = 0; i < frames; ++i)
      for (int c = 0; c < d.channels; ++c) d.samples.push_back(pcm[c][i]);
  }
  if (static_cast<ogg_int64_t>(d.frames()) != total)
    d.error = "short read: " + std::to_string(d.frames()) + " of " + std::to_string(total);
  ov_clear(&file);
  return d;
}

std::string assetPath(const std::string& clip) { return std::string(MOOLARK_ASSET_DIR) + "/sounds/" + clip + ".ogg"; }

float peakOf(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  return peak;
}

/// RMS of one channel over `count` frames from `first`.
double rmsOf(const Decoded& d, int channel, std::size_t first, std::size_t count) {
  double sum = 0;
  for (std::size_t i = first; i < first + count; ++i) sum += double(d.at(i, channel)) * d.at(i, channel);
  return std::sqrt(sum / count);
}

struct ClipCase {
  const char* clip;
  int channels;
  double minSeconds, maxSeconds;
  bool loops = false;  ///< runs on into its start instead of fading
};

const ClipCase kClips[] = {
    {"sfx/click", 1, 0.04, 0.1},         {"sfx/cow_squirt1", 1, 0.25, 0.4},
    {"sfx/cow_squirt2", 1, 0.25, 0.4},   {"sfx/goat_squirt1", 1, 0.25, 0.4},
    {"sfx/goat_squirt2", 1, 0.25, 0.4},  {"sfx/sheep_squirt1", 1, 0.25, 0.4},
    {"sfx/sheep_squirt2", 1, 0.25, 0.4}, {"sfx/moo", 1, 1.1, 1.5},
    {"sfx/bleat", 1, 0.8, 1.2},          {"sfx/baa", 1, 0.8, 1.2},
    {"sfx/press", 1, 0.08, 0.2},         {"sfx/jingle", 1, 1.2, 2.0},
    {"music/music", 2, 30, 45, true},    {"Sounds/pop2", 1, 0.1, 0.3},
    {"Sounds/chime", 1, 0.8, 1.5},       {"Sounds/hum", 1, 0.9, 1.1, true},
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.clip; }

std::vector<ClipCase> clips(bool loops) {
  std::vector<ClipCase> out;
  for (const ClipCase& c : kClips)
    if (c.loops == loops) out.push_back(c);
  return out;
}

std::string caseName(const testing::TestParamInfo<ClipCase>& info) {
  std::string name = info.param.clip;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

class SoundAssetTest : public testing::TestWithParam<ClipCase> {};
class EffectAssetTest : public testing::TestWithParam<ClipCase> {};
class LoopAssetTest : public testing::TestWithParam<ClipCase> {};

TEST_P(SoundAssetTest, DecodesAudibleWithHeadroom) {
  const ClipCase& c = GetParam();
  const Decoded d = decode(assetPath(c.clip));
  ASSERT_TRUE(d.error.empty()) << assetPath(c.clip) << ": " << d.error;
  EXPECT_EQ(d.channels, c.channels);
  EXPECT_TRUE(d.rate == 44100 || d.rate == 48000) << d.rate;
  EXPECT_GE(d.seconds(), c.minSeconds);
  EXPECT_LE(d.seconds(), c.maxSeconds);
  const float peak = peakOf(d.samples);
  EXPECT_GT(peak, 0.1f) << "nearly silent";
  EXPECT_LT(peak, 0.8f) << "under -2 dBFS, so it never clips after mixing or decoding";
}

TEST_P(EffectAssetTest, StartsAndEndsInSilence) {
  const ClipCase& c = GetParam();
  const Decoded d = decode(assetPath(c.clip));
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_GT(d.frames(), 64u);
  // A hard edge would be a click: the first and last few samples lie on the fades.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_LT(std::abs(d.at(i, 0)), 0.02f) << "sample " << i;
    EXPECT_LT(std::abs(d.at(d.frames() - 1 - i, 0)), 0.02f) << "sample " << d.frames() - 1 - i;
  }
}

/// The share of a clip's energy below `hz`, from one FFT over the whole clip (zero-padded).
double energyBelow(const Decoded& d, double hz) {
  std::size_t n = 1;
  while (n < d.frames()) n <<= 1;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < d.frames(); ++i) x[i] = d.at(i, 0);
  for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit reversal, then the butterflies
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto a = x[i + k], b = x[i + k + len / 2] * wk;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  double below = 0, all = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double e = std::norm(x[k]);
    all += e;
    if (double(k) * d.rate / double(n) < hz) below += e;
  }
  return all > 0 ? below / all : 0;
}

TEST(SquirtSoundTest, SquirtsAreSoftAndDarkAsMilkHittingAPail) {
  for (const char* clip : {"sfx/cow_squirt1", "sfx/cow_squirt2", "sfx/goat_squirt1", "sfx/goat_squirt2",
                           "sfx/sheep_squirt1", "sfx/sheep_squirt2"}) {
    const Decoded d = decode(assetPath(clip));
    ASSERT_TRUE(d.error.empty()) << clip << ": " << d.error;
    EXPECT_LE(20 * std::log10(peakOf(d.samples)), -6.0) << clip << ": peak in dBFS";
    EXPECT_GE(energyBelow(d, 2000), 0.9) << clip << ": share of the energy below 2 kHz";
  }
  // The measure itself: a 1 kHz tone is all below 2 kHz, a 4 kHz one nothing.
  for (const double hz : {1000.0, 4000.0}) {
    Decoded tone;
    tone.channels = 1;
    tone.rate = 44100;
    for (int i = 0; i < 11025; ++i)
      tone.samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / 44100)));
    EXPECT_NEAR(energyBelow(tone, 2000), hz < 2000 ? 1.0 : 0.0, 0.02) << hz;
  }
}

TEST_P(LoopAssetTest, EndRunsOnIntoStartWithoutAJump) {
  const Decoded d = decode(assetPath(GetParam().clip));
  ASSERT_TRUE(d.error.empty()) << d.error;
  const std::size_t n = d.frames();
  const std::size_t window = d.rate / 20;  // 50 ms
  ASSERT_GT(n, 4 * window);
  for (int ch = 0; ch < d.channels; ++ch) {
    // Level: neither a fade-out at the end nor a silent lead-in at the start.
    const double head = rmsOf(d, ch, 0, window), tail = rmsOf(d, ch, n - window, window);
    EXPECT_GT(head, 0.005) << "channel " << ch;
    EXPECT_GT(tail, 0.005) << "channel " << ch;
    EXPECT_LT(std::abs(20 * std::log10(head / tail)), 10.0) << "channel " << ch;
    // Waveform: the step from the last sample to the first is like any other step.
    double meanStep = 0;
    for (std::size_t i = 1; i < n; ++i) meanStep += std::abs(d.at(i, ch) - d.at(i - 1, ch));
    meanStep /= double(n - 1);
    EXPECT_LT(std::abs(d.at(0, ch) - d.at(n - 1, ch)), 4 * meanStep) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, SoundAssetTest, testing::ValuesIn(kClips), caseName);
// Loops are left out: they run on instead of fading (see LoopAssetTest).
INSTANTIATE_TEST_SUITE_P(Clips, EffectAssetTest, testing::ValuesIn(clips(false)), caseName);
INSTANTIATE_TEST_SUITE_P(Clips, LoopAssetTest, testing::ValuesIn(clips(true)), caseName);

}  // namespace
