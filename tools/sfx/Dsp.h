#pragma once
// The building blocks every recipe is made of: a seeded noise source, breakpoint curves,
// band-limited oscillators, biquad filters and a small room. All run at one sample rate and
// in float; nothing here reads the clock or global state, so a recipe renders the same
// samples on every run and every machine.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sfx {

inline constexpr int kSampleRate = 44100;
inline constexpr double kTwoPi = 6.283185307179586;

using Mono = std::vector<float>;

struct Stereo {
  Mono left, right;
};

inline int samplesFor(double seconds) { return static_cast<int>(std::lround(seconds * kSampleRate)); }

/// xorshift64*: portable and fixed, unlike std:: distributions whose output may differ by library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  std::uint64_t next();
  float uniform();  ///< [0, 1)
  float bipolar();  ///< [-1, 1)

 private:
  std::uint64_t state_;
};

/// A value over time through breakpoints (seconds, value), eased between them; clamped
/// to the first and last value outside. Used for pitch glides, formant moves and envelopes.
class Curve {
 public:
  Curve() = default;
  Curve(std::initializer_list<std::pair<float, float>> points) : points_(points) {}
  float at(float seconds) const;

 private:
  std::vector<std::pair<float, float>> points_;
};

/// Phase accumulator with a per-sample frequency, for glides without phase jumps.
class Phasor {
 public:
  /// Advances by one sample at `hz` and returns the phase in radians before the step.
  double step(double hz) {
    const double now = phase_;
    phase_ = std::fmod(phase_ + kTwoPi * hz / kSampleRate, kTwoPi);
    return now;
  }

 private:
  double phase_ = 0;
};

/// A glottal-like buzz: harmonics k of `phase` with amplitude 1/k^tilt, faded out smoothly
/// towards `cutoffHz` so a pitch glide never switches a partial on or off abruptly.
float harmonicSource(double phase, double f0, double tilt, double cutoffHz);

/// RBJ-cookbook biquad in transposed direct form II. Coefficients may be changed while
/// running (formant and sweep filters do so every few samples); the state carries over.
class Biquad {
 public:
  void setLowPass(double hz, double q);
  void setHighPass(double hz, double q);
  /// Band-pass with 0 dB gain at the centre.
  void setBandPass(double hz, double q);
  void setHighShelf(double hz, double gainDb);
  float process(float x);

 private:
  void set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

/// One-pole low-pass, used to smooth control signals and to darken noise.
class OnePole {
 public:
  explicit OnePole(double hz) { setCutoff(hz); }
  void setCutoff(double hz) { k_ = 1.0 - std::exp(-kTwoPi * hz / kSampleRate); }
  float process(float x) {
    y_ += k_ * (x - y_);
    return static_cast<float>(y_);
  }

 private:
  double k_ = 1, y_ = 0;
};

/// A small Schroeder room (damped combs into all-passes), stereo by detuned delay lengths.
/// `process` keeps its state, so running a loop through it twice gives a seamless wrap.
class Room {
 public:
  Room(float sizeSeconds, float damping, float decay);
  /// Returns the wet signal for one mono input sample into `wetLeft`, `wetRight`.
  void process(float in, float& wetLeft, float& wetRight);

 private:
  struct Line {
    std::vector<float> buffer;
    std::size_t pos = 0;
    float store = 0;
  };
  static float comb(Line& line, float in, float feedback, float damping);
  static float allPass(Line& line, float in);
  std::vector<Line> combsLeft_, combsRight_, passLeft_, passRight_;
  float damping_, feedback_;
};

/// Semitone number (69 = A4 = 440 Hz) to hertz.
inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace sfx
