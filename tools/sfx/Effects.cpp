// The UI click and the milk squirts.
#include <cmath>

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

struct SquirtRecipe {
  float seconds;
  float bandStartHz, bandEndHz;  ///< the noise band falls between these (exponentially)
  float q;
  float hiss;        ///< bright "ts" at the front
  float puff;        ///< low breath of the teat opening
  float flutter;     ///< how much the stream's level wavers
  float dripAt;      ///< seconds after the start
  float dripFromHz, dripToHz;
  float secondDripAt;  ///< < 0: none
  std::uint64_t seed;
};

SquirtRecipe recipeFor(Animal animal, int variant) {
  const bool second = variant == 2;
  switch (animal) {
    case Animal::Cow:  // full and low: a long "pssshh"
      return second ? SquirtRecipe{0.38f, 2600, 800, 1.6f, 0.35f, 0.55f, 0.25f, 0.25f, 520, 1150, -1, 0xC0A2}
                    : SquirtRecipe{0.36f, 3200, 950, 1.8f, 0.45f, 0.45f, 0.20f, 0.22f, 600, 1350, -1, 0xC0A1};
    case Animal::Goat:  // thin and quick: "tssh"
      return second ? SquirtRecipe{0.27f, 6200, 2300, 2.6f, 0.70f, 0.15f, 0.35f, 0.17f, 850, 1900, -1, 0x60A2}
                    : SquirtRecipe{0.25f, 5600, 2000, 2.4f, 0.60f, 0.20f, 0.30f, 0.16f, 900, 2100, -1, 0x60A1};
    case Animal::Sheep:  // soft and middle, with a double drip
      return second ? SquirtRecipe{0.33f, 4200, 1300, 1.4f, 0.30f, 0.30f, 0.45f, 0.20f, 700, 1500, 0.26f, 0x5E2}
                    : SquirtRecipe{0.31f, 3800, 1200, 1.3f, 0.25f, 0.35f, 0.40f, 0.19f, 650, 1450, 0.25f, 0x5E1};
  }
  return {};
}

// A drop landing in milk: a sine whose pitch rises quickly (a bubble shrinking), soon gone.
double drip(double sinceStart, Phasor& phasor, double fromHz, double toHz) {
  if (sinceStart < 0) return 0;
  const double hz = toHz + (fromHz - toHz) * std::exp(-sinceStart / 0.012);
  const double env = (1 - std::exp(-sinceStart / 0.0015)) * std::exp(-sinceStart / 0.028);
  return std::sin(phasor.step(hz)) * env;
}

}  // namespace

Mono renderSquirt(Animal animal, int variant) {
  const SquirtRecipe r = recipeFor(animal, variant);
  Mono out(samplesFor(r.seconds));
  Rng rng(r.seed);
  Biquad band, bandSecond, hissFilter, hissTop, puffFilter, top;
  hissFilter.setHighPass(6500, 0.7);
  hissTop.setLowPass(9500, 0.7);
  top.setLowPass(11000, 0.7);  // nothing sizzling: small ears and small speakers
  puffFilter.setLowPass(700, 0.7);
  OnePole flutterSmooth(28);
  Phasor dripOne, dripTwo;
  const Curve stream{{0, 0}, {0.012f, 1}, {0.4f * r.seconds, 0.85f}, {0.8f * r.seconds, 0.2f}, {r.seconds, 0}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / kSampleRate;
    if (i % 16 == 0) {
      const double centre = r.bandStartHz * std::pow(r.bandEndHz / r.bandStartHz, t / r.seconds);
      band.setBandPass(centre, r.q);
      bandSecond.setBandPass(centre, r.q);  // two in series: steeper skirts, a rounder "shh"
    }
    const float noise = rng.bipolar();
    const float waver = 1 + r.flutter * flutterSmooth.process(rng.bipolar()) * 4;
    double s = 2.2 * bandSecond.process(band.process(noise)) * stream.at(t) * waver;
    s += r.hiss * hissTop.process(hissFilter.process(noise)) * std::exp(-t / 0.04) * (1 - std::exp(-t / 0.002));
    s += r.puff * puffFilter.process(noise) * std::exp(-t / 0.03) * (1 - std::exp(-t / 0.003));
    s += 0.55 * drip(t - r.dripAt, dripOne, r.dripFromHz, r.dripToHz);
    if (r.secondDripAt >= 0) s += 0.4 * drip(t - r.secondDripAt, dripTwo, r.dripFromHz * 1.3, r.dripToHz * 1.25);
    out[i] = top.process(static_cast<float>(s));
  }
  applyFades(out, 0.002f, 0.03f);
  return out;
}

}  // namespace sfx
