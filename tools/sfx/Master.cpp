/*
 * Finishes rendered clips in place: fades the ends, measures peak and loudness, and scales the
 * samples. levelEffect combines both measurements into one gain, while levelToPeak uses the peak
 * alone. Fades change what is measured, so they belong before levelling.
 */
#include "Master.h"

#include <algorithm>
#include <cmath>

namespace sfx {

// Fades longer than the clip are cut to its length, and a zero-length fade skips its loop, so
// nothing divides by zero.
void applyFades(Mono& samples, float fadeInSeconds, float fadeOutSeconds) {
  const int n = static_cast<int>(samples.size());
  const int in = std::min(n, samplesFor(fadeInSeconds));
  const int out = std::min(n, samplesFor(fadeOutSeconds));
  for (int i = 0; i < in; ++i) samples[i] *= static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * i / in));
  // The last sample lands exactly on zero.
  for (int i = 0; i < out; ++i)
    samples[n - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * i / out));
}

float peakOf(const Mono& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  return peak;
}

float loudness(const Mono& samples) {
  // 17640 samples; a shorter clip is measured as one window.
  const std::size_t window = std::min(samples.size(), static_cast<std::size_t>(samplesFor(0.4)));
  if (window == 0) return 0;
  Biquad presence, bass;
  presence.setHighShelf(1700, 4);
  bass.setHighPass(60, 0.5);
  Mono weighted(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) weighted[i] = bass.process(presence.process(samples[i]));
  double sum = 0, best = 0;
  for (std::size_t i = 0; i < weighted.size(); ++i) {
    sum += double(weighted[i]) * weighted[i];
    // Drops the sample that leaves the window, so the sum slides along without being recomputed.
    if (i >= window) sum -= double(weighted[i - window]) * weighted[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  // Rounding in the running sum can leave it slightly off, so a negative value is kept from the
  // root.
  return static_cast<float>(std::sqrt(std::max(0.0, best) / window));
}

void levelEffect(Mono& samples, float targetRms, float peakCeiling) {
  const float rms = loudness(samples), peak = peakOf(samples);
  if (rms <= 0 || peak <= 0) return;
  // The smaller gain wins: loudness 0.1 towards 0.2 asks for 2, but peak 0.8 under 0.7 allows only
  // 0.875.
  const float gain = std::min(targetRms / rms, peakCeiling / peak);
  for (float& s : samples) s *= gain;
}

void levelToPeak(Stereo& music, float peak) {
  const float now = std::max(peakOf(music.left), peakOf(music.right));
  if (now <= 0) return;
  const float gain = peak / now;
  for (float& s : music.left) s *= gain;
  for (float& s : music.right) s *= gain;
}

}  // namespace sfx
