// The animals' voices: a buzz like vocal folds, shaped by a few moving resonances (formants)
// as a mouth would, with pitch glides and wobbles that make each animal recognisable.
#include <cmath>

#include "Clips.h"
#include "Master.h"

namespace sfx {
namespace {

struct Formant {
  Curve hz;
  float bandwidthHz;
  Curve gain;
};

struct VoiceRecipe {
  float seconds;
  Curve pitchHz;
  float wobbleHz;      ///< one slow oscillator drives both the vibrato and the tremolo
  Curve vibratoDepth;  ///< fraction of the pitch
  Curve tremoloDepth;  ///< 0..1 of the level
  Curve level;
  std::vector<Formant> formants;
  float tilt;      ///< spectral slope of the buzz: higher is darker
  float cutoffHz;  ///< no partial above this
  float breath;    ///< noise through the same formants
  std::uint64_t seed;
};

Mono renderVoice(const VoiceRecipe& r) {
  Mono out(samplesFor(r.seconds));
  Rng rng(r.seed);
  Phasor glottis;
  OnePole drift(5);  // a little unsteadiness, as no real voice holds a pitch exactly
  std::vector<Biquad> filters(r.formants.size());
  std::vector<float> gains(r.formants.size());
  Biquad rumble;
  rumble.setHighPass(70, 0.7);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / kSampleRate;
    if (i % 32 == 0) {
      for (std::size_t f = 0; f < filters.size(); ++f) {
        const double hz = r.formants[f].hz.at(t);
        filters[f].setBandPass(hz, hz / r.formants[f].bandwidthHz);
        gains[f] = r.formants[f].gain.at(t);
      }
    }
    const double wobble = std::cos(kTwoPi * r.wobbleHz * t);
    const double f0 = r.pitchHz.at(t) * (1 + r.vibratoDepth.at(t) * wobble) * (1 + 0.4 * drift.process(rng.bipolar()));
    const double source = harmonicSource(glottis.step(f0), f0, r.tilt, r.cutoffHz) + r.breath * rng.bipolar();
    double s = 0;
    for (std::size_t f = 0; f < filters.size(); ++f) s += gains[f] * filters[f].process(static_cast<float>(source));
    const double tremolo = 1 - r.tremoloDepth.at(t) * (0.5 - 0.5 * wobble);
    out[i] = rumble.process(static_cast<float>(s * tremolo * r.level.at(t)));
  }
  applyFades(out, 0.01f, 0.05f);
  return out;
}

}  // namespace

Mono renderMoo() {
  // "mmm" with the mouth shut (one low resonance), opening into a round "ooo" as the pitch
  // swells, then sinking and closing a little towards the end.
  return renderVoice({
      .seconds = 1.3f,
      .pitchHz = {{0, 118}, {0.15f, 126}, {0.45f, 150}, {0.8f, 143}, {1.15f, 114}, {1.3f, 106}},
      .wobbleHz = 4.5f,
      .vibratoDepth = {{0, 0}, {0.4f, 0.006f}, {1.3f, 0.012f}},
      .tremoloDepth = {{0, 0}, {0.5f, 0.06f}, {1.3f, 0.1f}},
      .level = {{0, 0}, {0.07f, 0.35f}, {0.22f, 0.5f}, {0.42f, 1}, {0.9f, 0.92f}, {1.15f, 0.45f}, {1.3f, 0}},
      .formants = {{{{0, 260}, {0.22f, 280}, {0.42f, 420}, {0.9f, 450}, {1.3f, 330}}, 90, {{0, 1}}},
                   {{{0, 900}, {0.22f, 900}, {0.42f, 820}, {0.9f, 880}, {1.3f, 760}},
                    110,
                    {{0, 0.1f}, {0.22f, 0.14f}, {0.42f, 0.5f}, {0.9f, 0.5f}, {1.3f, 0.28f}}},
                   {{{0, 2300}, {1.3f, 2400}}, 170, {{0, 0.02f}, {0.42f, 0.1f}, {0.9f, 0.08f}, {1.3f, 0.04f}}}},
      .tilt = 1.2f,
      .cutoffHz = 4000,
      .breath = 0.04f,
      .seed = 0x3007,
  });
}

Mono renderBleat() {
  // "meh-eh-eh": a bright "e" with a fast wobble in both pitch and level.
  return renderVoice({
      .seconds = 1.0f,
      .pitchHz = {{0, 330}, {0.08f, 390}, {0.5f, 400}, {0.85f, 372}, {1.0f, 345}},
      .wobbleHz = 7.5f,
      .vibratoDepth = {{0, 0.005f}, {0.15f, 0.02f}, {0.3f, 0.035f}},
      .tremoloDepth = {{0, 0}, {0.15f, 0.25f}, {0.3f, 0.7f}, {1.0f, 0.7f}},
      .level = {{0, 0}, {0.04f, 0.4f}, {0.12f, 1}, {0.75f, 0.85f}, {1.0f, 0}},
      .formants = {{{{0, 300}, {0.1f, 560}, {1.0f, 540}}, 110, {{0, 1}}},
                   {{{0, 1300}, {0.1f, 1950}, {1.0f, 1850}}, 140, {{0, 0.1f}, {0.1f, 0.55f}}},
                   {{{0, 2700}, {0.1f, 2800}}, 200, {{0, 0.03f}, {0.1f, 0.22f}}}},
      .tilt = 1.3f,
      .cutoffHz = 5500,
      .breath = 0.06f,
      .seed = 0x60A7,
  });
}

Mono renderBaa() {
  // "baaa": lips part quickly into a wide "a", with a slow, gentle wobble.
  return renderVoice({
      .seconds = 1.0f,
      .pitchHz = {{0, 250}, {0.1f, 290}, {0.5f, 285}, {0.85f, 262}, {1.0f, 248}},
      .wobbleHz = 5.0f,
      .vibratoDepth = {{0, 0.005f}, {0.2f, 0.022f}},
      .tremoloDepth = {{0, 0}, {0.25f, 0.3f}, {1.0f, 0.35f}},
      .level = {{0, 0}, {0.03f, 0.7f}, {0.1f, 1}, {0.7f, 0.85f}, {1.0f, 0}},
      .formants = {{{{0, 300}, {0.09f, 800}, {0.8f, 780}, {1.0f, 650}}, 120, {{0, 1}}},
                   {{{0, 900}, {0.09f, 1250}, {1.0f, 1200}}, 130, {{0, 0.2f}, {0.09f, 0.6f}}},
                   {{{0, 2400}, {0.09f, 2650}}, 200, {{0, 0.05f}, {0.09f, 0.2f}}}},
      .tilt = 1.25f,
      .cutoffHz = 5000,
      .breath = 0.05f,
      .seed = 0x5EE9,
  });
}

}  // namespace sfx
