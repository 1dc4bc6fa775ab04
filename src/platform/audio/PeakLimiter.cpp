#include "platform/audio/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr float kKneeStartDb = PeakLimiter::kCeilingDb - PeakLimiter::kKneeDb / 2;
constexpr float kKneeEndDb = PeakLimiter::kCeilingDb + PeakLimiter::kKneeDb / 2;

float fromDb(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace

PeakLimiter::PeakLimiter(int sampleRate)
    : releasePerFrame_(std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))))) {}

float PeakLimiter::gainFor(float level) {
  static const float kneeStart = fromDb(kKneeStartDb);
  if (!(level > kneeStart)) return 1.0f;
  const float db = 20.0f * std::log10(level);
  // Infinite ratio: above the knee the output sits at the ceiling; inside it the curve bends
  // quadratically from unity gain to that line.
  float gainDb = kCeilingDb - db;
  if (db < kKneeEndDb) {
    const float into = db - kKneeStartDb;
    gainDb = -into * into / (2 * kKneeDb);
  }
  return fromDb(gainDb);
}

void PeakLimiter::process(float* samples, int frames) {
  for (int i = 0; i < frames; ++i) {
    float& left = samples[2 * i];
    float& right = samples[2 * i + 1];
    if (!std::isfinite(left)) left = 0;
    if (!std::isfinite(right)) right = 0;
    // The envelope is never below this frame's peak, and the curve's output never above the
    // ceiling: so |sample| * gain(envelope) <= envelope * gain(envelope) < ceiling.
    envelope_ = std::max(std::max(std::abs(left), std::abs(right)), envelope_ * releasePerFrame_);
    const float gain = gainFor(envelope_);
    left *= gain;
    right *= gain;
  }
  if (envelope_ < 1e-9f) envelope_ = 0;  // no denormals through a long silence
}

}  // namespace platform
