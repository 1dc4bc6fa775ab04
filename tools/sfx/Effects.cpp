// The UI click, the press on a teat and the milk squirts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Clips.h"
#include "Master.h"

namespace sfx {

Mono renderClick() {
  // A soft wooden "pop": a sine that flicks down in pitch, a faint overtone and a tiny tick
  // of filtered noise for the attack. Nothing above a few kHz, so it never sounds sharp.
  Mono out(samplesFor(0.06));
  Phasor body, overtone;
  Rng rng(0xC11C4);
  Biquad tick;
  tick.setBandPass(2600, 1.5);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double hz = 560 + 620 * std::exp(-t / 0.007);
    const double env = (1 - std::exp(-t / 0.0007)) * std::exp(-t / 0.013);
    double s = std::sin(body.step(hz)) + 0.15 * std::sin(overtone.step(hz * 2.76)) * std::exp(-t / 0.005);
    s += 0.6 * tick.process(rng.bipolar()) * std::exp(-t / 0.0025);
    out[i] = static_cast<float>(s * env);
  }
  applyFades(out, 0.001f, 0.012f);
  return out;
}

namespace {

// A jet of milk hitting the milk in the pail: a soft, wet "shhlp". Dark noise for the stream
// (everything far under 2 kHz), a low thump where the jet lands, bubbles that pop as they
// rise, and a faint ring of the tin pail at the start.
struct SquirtRecipe {
  float seconds;
  float streamFromHz, streamToHz;  ///< the stream's band falls between these
  float thumpHz;                   ///< the landing's pitch
  int bubbles;
  float bubbleLowHz, bubbleHighHz;
  float ring;  ///< level of the pail's ring
  std::uint64_t seed;
};

SquirtRecipe recipeFor(Animal animal, int variant) {
  const bool second = variant == 2;
  switch (animal) {
    case Animal::Cow:  // full and low
      return second ? SquirtRecipe{0.38f, 900, 420, 95, 6, 320, 760, 0.05f, 0xC0A2}
                    : SquirtRecipe{0.36f, 1000, 460, 105, 5, 340, 820, 0.06f, 0xC0A1};
    case Animal::Goat:  // thinner and quicker
      return second ? SquirtRecipe{0.28f, 1300, 640, 135, 4, 480, 1050, 0.07f, 0x60A2}
                    : SquirtRecipe{0.26f, 1400, 700, 145, 4, 520, 1150, 0.08f, 0x60A1};
    case Animal::Sheep:  // soft, in the middle
      return second ? SquirtRecipe{0.33f, 1100, 540, 120, 5, 400, 900, 0.05f, 0x5E2}
                    : SquirtRecipe{0.31f, 1150, 560, 125, 5, 420, 950, 0.05f, 0x5E1};
  }
  return {};
}

// A bubble popping at the surface: a sine whose pitch rises quickly as it shrinks, soon gone.
double bubble(double since, Phasor& phasor, double hz) {
  if (since < 0 || since > 0.08) return 0;
  const double f = hz * (1 + 0.9 * (1 - std::exp(-since / 0.01)));
  const double env = (1 - std::exp(-since / 0.002)) * std::exp(-since / 0.018);
  return std::sin(phasor.step(f)) * env;
}

}  // namespace

Mono renderSquirt(Animal animal, int variant) {
  const SquirtRecipe r = recipeFor(animal, variant);
  Mono out(samplesFor(r.seconds));
  Rng rng(r.seed);
  Biquad band, bandSecond, dark, thumpNoise, top;
  dark.setLowPass(1400, 0.6);
  thumpNoise.setLowPass(500, 0.7);
  top.setLowPass(3000, 0.6);  // soft: nothing hissing
  OnePole flutter(35);
  Phasor thump, ringOne, ringTwo;
  struct Pop {
    double at, hz;
    Phasor phasor;
  };
  std::vector<Pop> pops;
  for (int i = 0; i < r.bubbles; ++i)
    pops.push_back({0.05 + (r.seconds - 0.14) * rng.uniform(),
                    r.bubbleLowHz + (r.bubbleHighHz - r.bubbleLowHz) * rng.uniform(),
                    {}});
  const Curve stream{{0, 0}, {0.01f, 1}, {0.35f * r.seconds, 0.8f}, {0.75f * r.seconds, 0.25f}, {r.seconds, 0}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / kSampleRate;
    if (i % 16 == 0) {
      const double centre = r.streamFromHz * std::pow(r.streamToHz / r.streamFromHz, t / r.seconds);
      band.setBandPass(centre, 0.9);
      bandSecond.setBandPass(centre * 0.7, 0.8);
    }
    const float noise = rng.bipolar();
    // The stream gurgles: its level wavers quickly, as a jet breaking into drops does.
    const float waver = std::max(0.0f, 1 + 3.5f * flutter.process(rng.bipolar()));
    const float streamNoise = dark.process(noise);
    double s = 1.6 * (band.process(streamNoise) + 0.7 * bandSecond.process(streamNoise)) * stream.at(t) * waver;
    const double land = std::exp(-t / 0.045) * (1 - std::exp(-t / 0.003));
    s += 0.9 * std::sin(thump.step(r.thumpHz * (1 + 0.5 * std::exp(-t / 0.02)))) * land;
    s += 0.8 * thumpNoise.process(noise) * std::exp(-t / 0.03) * (1 - std::exp(-t / 0.002));
    s += r.ring * (std::sin(ringOne.step(780)) + 0.5 * std::sin(ringTwo.step(1460))) * std::exp(-t / 0.06);
    for (auto& p : pops) s += 0.35 * bubble(t - p.at, p.phasor, p.hz);
    out[i] = top.process(static_cast<float>(s));
  }
  applyFades(out, 0.002f, 0.04f);
  return out;
}

Mono renderPress() {
  // A soft rubbery squeeze under the finger: a low "bup" that bends down, with a breath of
  // dark noise. Short and quiet, so pressing again and again never tires the ear.
  Mono out(samplesFor(0.12));
  Phasor body;
  Rng rng(0x9E55);
  Biquad breath;
  breath.setLowPass(900, 0.7);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double hz = 210 + 170 * std::exp(-t / 0.025);
    const double env = (1 - std::exp(-t / 0.004)) * std::exp(-t / 0.035);
    const double phase = body.step(hz);
    double s = std::sin(phase) + 0.2 * std::sin(2 * phase) * std::exp(-t / 0.01);
    s += 0.3 * breath.process(rng.bipolar()) * std::exp(-t / 0.02);
    out[i] = static_cast<float>(s * env);
  }
  applyFades(out, 0.002f, 0.03f);
  return out;
}

}  // namespace sfx
