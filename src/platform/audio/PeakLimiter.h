#pragma once
// The last stage of the mix: a stereo-linked soft-knee peak limiter. Voices are summed at
// their own level, so one sound plays exactly as it was made; only when several add up past
// the knee does the limiter bring the sum down, and no output sample ever reaches the ceiling.
//
// The envelope follows a rising peak at once (no look-ahead, so no added latency and no
// overshoot) and lets go with a smooth release, so a burst of squirts is turned down as a
// whole instead of being clipped wave by wave.
namespace platform {

class PeakLimiter {
 public:
  /// The output never goes above this (dBFS); a 16-bit device never sees full scale.
  static constexpr float kCeilingDb = -0.5f;
  /// Width of the soft knee around the ceiling (dB); peaks below kCeilingDb - kKneeDb / 2
  /// (-2 dBFS) pass unchanged.
  static constexpr float kKneeDb = 3.0f;
  static constexpr float kReleaseSeconds = 0.15f;

  explicit PeakLimiter(int sampleRate);

  /// Limits `frames` frames of interleaved stereo in place. Not-a-number samples become 0.
  void process(float* interleavedStereo, int frames);
  /// Gain (linear) the static curve gives a peak of `level` (linear, > 0).
  static float gainFor(float level);

 private:
  float envelope_ = 0;
  float releasePerFrame_ = 0;
};

}  // namespace platform
