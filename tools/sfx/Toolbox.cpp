// The sounds of the toolbox demonstration, played by name from "Sounds/": a bubble pop, a
// small chime and a humming loop.
#include <cmath>

#include "Clips.h"
#include "Master.h"

namespace sfx {

Mono renderPop() {
  // A bubble bursting: a sine sweeping quickly up in pitch (the opposite of the UI click's
  // flick down), with a breath of noise at the burst.
  Mono out(samplesFor(0.16));
  Phasor body;
  Rng rng(0xB0BB1E);
  Biquad breath;
  breath.setBandPass(1800, 1.2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double hz = 320 + 700 * (1 - std::exp(-t / 0.018));
    const double env = (1 - std::exp(-t / 0.002)) * std::exp(-t / 0.045);
    double s = std::sin(body.step(hz));
    s += 0.35 * breath.process(rng.bipolar()) * std::exp(-t / 0.006);
    out[i] = static_cast<float>(s * env);
  }
  applyFades(out, 0.001f, 0.03f);
  return out;
}

Mono renderChime() {
  // A small metal bar: inharmonic partials, the higher ones dying first.
  constexpr double kBase = 1046.5;  // C6
  struct Partial {
    double ratio, gain, decaySeconds;
  };
  static constexpr Partial partials[] = {{1.0, 1.0, 0.45}, {2.756, 0.45, 0.22}, {5.404, 0.2, 0.1}};
  Mono out(samplesFor(1.1));
  Phasor phasors[3];
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    double s = 0;
    for (int p = 0; p < 3; ++p)
      s += partials[p].gain * std::sin(phasors[p].step(kBase * partials[p].ratio)) *
           std::exp(-t / partials[p].decaySeconds);
    out[i] = static_cast<float>(s * (1 - std::exp(-t / 0.003)));
  }
  applyFades(out, 0.002f, 0.2f);
  return out;
}

Mono renderHum() {
  // A soft purring loop of exactly one second: every partial and the tremolo complete whole
  // cycles in it, so its end runs on into its start without a seam.
  Mono out(samplesFor(1.0));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double tremolo = 0.75 + 0.25 * std::sin(kTwoPi * 4 * t);
    const double s = std::sin(kTwoPi * 110 * t) + 0.5 * std::sin(kTwoPi * 165 * t) + 0.25 * std::sin(kTwoPi * 220 * t) +
                     0.12 * std::sin(kTwoPi * 331 * t);
    out[i] = static_cast<float>(s * tremolo);
  }
  return out;
}

}  // namespace sfx
