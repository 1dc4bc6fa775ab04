// The last stage of the mix on its own: sine bursts of known amplitude in, peaks out.
#include "platform/audio/PeakLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::PeakLimiter;

// Used for both the signal and the limiter, so frame counts convert to time: kRate / 4 is a
// quarter of a second.
constexpr int kRate = 48000;

// Interleaved stereo with the same value left and right: 0.5 s gives 24000 frames, 48000 floats.
std::vector<float> sine(float amplitude, double seconds, double hz = 440) {
  std::vector<float> s(static_cast<std::size_t>(seconds * kRate) * 2);
  for (std::size_t i = 0; i < s.size() / 2; ++i)
    s[2 * i] = s[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kRate));
  return s;
}

float peakOf(const std::vector<float>& s, std::size_t fromFrame = 0) {
  float p = 0;
  for (std::size_t i = 2 * fromFrame; i < s.size(); ++i) p = std::max(p, std::abs(s[i]));
  return p;
}

TEST(PeakLimiterTest, PassesQuietSoundUnchangedAndHoldsLoudSoundUnderTheCeiling) {
  // Decibels to linear amplitude: -20 dB, for example, would be 0.1.
  const float ceiling = std::pow(10.0f, PeakLimiter::kCeilingDb / 20);
  const struct {
    float amplitude;
    bool unchanged;
  } cases[] = {{0.25f, true}, {0.79f, true}, {0.9f, false}, {1.0f, false}, {1.73f, false}, {40.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amplitude);
    // A new limiter for each case, because its gain carries over from one call to the next.
    PeakLimiter limiter(kRate);
    const std::vector<float> in = sine(c.amplitude, 0.5);
    std::vector<float> out = in;
    limiter.process(out.data(), static_cast<int>(out.size() / 2));
    if (c.unchanged) {
      EXPECT_EQ(out, in);
    } else {
      EXPECT_LT(peakOf(out), ceiling + 1e-6f);
      // The first quarter second is left out, so only the settled level is judged.
      EXPECT_GT(peakOf(out, kRate / 4), ceiling * 0.85f);  // held near the ceiling, not squashed
    }
  }
}

TEST(PeakLimiterTest, LetsGoAfterABurstAndDropsBrokenSamples) {
  PeakLimiter limiter(kRate);
  std::vector<float> burst = sine(3.0f, 0.1);
  limiter.process(burst.data(), static_cast<int>(burst.size() / 2));
  std::vector<float> after = sine(0.5f, 1.0);
  limiter.process(after.data(), static_cast<int>(after.size() / 2));
  // The range counts floats: 960 of them are 480 stereo frames, the first 10 ms after the burst.
  EXPECT_LT(peakOf(std::vector<float>(after.begin(), after.begin() + kRate / 50)), 0.45f);  // still held down
  EXPECT_NEAR(peakOf(after, kRate / 2), 0.5f, 1e-4f);                                       // back to unity

  float broken[] = {std::nanf(""), INFINITY, -INFINITY, 0.5f};
  limiter.process(broken, 2);
  EXPECT_EQ(broken[0], 0.0f);
  EXPECT_EQ(broken[1], 0.0f);
  EXPECT_EQ(broken[2], 0.0f);
  // This sample shares its frame with an infinity, so it is only required not to grow.
  EXPECT_LE(std::abs(broken[3]), 0.5f);
}

}  // namespace
