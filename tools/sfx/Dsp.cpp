/*
 * Implements the signal pieces that sound recipes run sample by sample: seeded noise, eased
 * curves, a harmonic oscillator, filters and a room reverb. Rng, Biquad and Room carry state from
 * call to call, so each signal needs its own instance, fed in order; Curve::at and harmonicSource
 * keep none. The Biquad setters only turn a frequency into coefficients, which process then
 * applies. Room adds up parallel combs and sends the sum through two further delay lines in
 * series, separately for left and right.
 */
#include "Dsp.h"

#include <algorithm>

namespace sfx {

// Each shift-and-xor step is reversible, so a non-zero state never becomes zero, where the
// sequence would stick.
std::uint64_t Rng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545f4914f6cdd1dull;
}

// Keeps the top 24 bits, as many as a float holds exactly, so rounding never yields 1.
float Rng::uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1u << 24); }

float Rng::bipolar() { return uniform() * 2.0f - 1.0f; }

float Curve::at(float seconds) const {
  if (points_.empty()) return 0;
  if (seconds <= points_.front().first) return points_.front().second;
  if (seconds >= points_.back().first) return points_.back().second;
  // Points must be in ascending time. The returns above leave only times strictly inside the
  // range, so next is never the first point or the end.
  const auto next =
      std::upper_bound(points_.begin(), points_.end(), seconds, [](float t, const auto& p) { return t < p.first; });
  const auto& [t1, v1] = *next;
  const auto& [t0, v0] = *(next - 1);
  const float u = t1 > t0 ? (seconds - t0) / (t1 - t0) : 1.0f;
  // Flat at both points: a quarter of the way from 0 to 1 gives 0.0625 * 2.5, about 0.156.
  const float eased = u * u * (3.0f - 2.0f * u);
  return v0 + (v1 - v0) * eased;
}

float harmonicSource(double phase, double f0, double tilt, double cutoffHz) {
  if (f0 <= 0) return 0;
  // Partials fade over the last 40% below the cutoff; none is ever near Nyquist.
  const double limit = std::min(cutoffHz, 0.45 * kSampleRate);
  const double fadeStart = 0.6 * limit;
  double sum = 0;
  for (int k = 1; k * f0 < limit; ++k) {
    const double f = k * f0;
    double weight = std::pow(static_cast<double>(k), -tilt);
    // With f0 200 and a limit of 2000, the fade starts at 1200: partial 8 (1600 Hz) gets half its
    // weight, partial 9 about 0.15.
    if (f > fadeStart) weight *= 0.5 + 0.5 * std::cos(3.141592653589793 * (f - fadeStart) / (limit - fadeStart));
    sum += weight * std::sin(k * phase);
  }
  return static_cast<float>(sum);
}

void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

// The clamp (10 to 19845 Hz) keeps w below pi, so alpha stays positive for a positive q.
void Biquad::setLowPass(double hz, double q) {
  const double w = kTwoPi * std::clamp(hz, 10.0, 0.45 * kSampleRate) / kSampleRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::setHighPass(double hz, double q) {
  const double w = kTwoPi * std::clamp(hz, 10.0, 0.45 * kSampleRate) / kSampleRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::setBandPass(double hz, double q) {
  const double w = kTwoPi * std::clamp(hz, 10.0, 0.45 * kSampleRate) / kSampleRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
  set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::setHighShelf(double hz, double gainDb) {
  const double w = kTwoPi * std::clamp(hz, 10.0, 0.45 * kSampleRate) / kSampleRate;
  // Half the gain in dB, because the shelf's top reaches a squared: 4 dB gives a = 1.259 and a top
  // gain of 1.585.
  const double a = std::pow(10.0, gainDb / 40), c = std::cos(w);
  const double beta = 2 * std::sqrt(a) * std::sin(w) / 2 * std::sqrt(2.0);
  set(a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - beta),
      (a + 1) - (a - 1) * c + beta, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
}

float Biquad::process(float x) {
  const double y = b0_ * x + z1_;
  // Needs the previous z2_, so it must run before the next line.
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return static_cast<float>(y);
}

Room::Room(float sizeSeconds, float damping, float decay) : damping_(damping), feedback_(decay) {
  // Mutually prime-ish lengths (classic Freeverb proportions), the right side a little longer.
  static constexpr int kCombs[] = {1116, 1188, 1277, 1356};
  static constexpr int kPasses[] = {556, 441};
  constexpr int kSpread = 23;
  // Makes the longest left comb last sizeSeconds: 0.035 s gives 1543 samples, and the 1116 comb
  // becomes 1270.
  const float scale = sizeSeconds * kSampleRate / 1356.0f;
  auto line = [&](int length) {
    Line l;
    // At least one sample, since comb and allPass index the buffer and take pos modulo its size.
    l.buffer.assign(std::max(1, static_cast<int>(length * scale)), 0.0f);
    return l;
  };
  for (int c : kCombs) {
    combsLeft_.push_back(line(c));
    combsRight_.push_back(line(c + kSpread));
  }
  for (int p : kPasses) {
    passLeft_.push_back(line(p));
    passRight_.push_back(line(p + kSpread));
  }
}

float Room::comb(Line& line, float in, float feedback, float damping) {
  const float out = line.buffer[line.pos];
  // Low-passes what is fed back, so high notes die away sooner than low ones.
  line.store = out * (1 - damping) + line.store * damping;
  line.buffer[line.pos] = in + line.store * feedback;
  line.pos = (line.pos + 1) % line.buffer.size();
  return out;
}

float Room::allPass(Line& line, float in) {
  const float delayed = line.buffer[line.pos];
  line.buffer[line.pos] = in + delayed * 0.5f;
  line.pos = (line.pos + 1) % line.buffer.size();
  return delayed - in;
}

void Room::process(float in, float& wetLeft, float& wetRight) {
  float l = 0, r = 0;
  for (auto& c : combsLeft_) l += comb(c, in, feedback_, damping_);
  for (auto& c : combsRight_) r += comb(c, in, feedback_, damping_);
  for (auto& p : passLeft_) l = allPass(p, l);
  for (auto& p : passRight_) r = allPass(p, r);
  wetLeft = l * 0.25f;
  wetRight = r * 0.25f;
}

}  // namespace sfx
