// The reward at the full bucket: "ta-da-da-DAA", a marimba arpeggio up C major into a chord
// that rings with a bell's overtones, and a glitter of high notes over it.
#include <cmath>
#include <vector>

#include "Clips.h"
#include "Master.h"

namespace sfx {
namespace {

/// A bell-like tone: partials at the ratios of a small glockenspiel bar, the high ones short.
Mono bell(int midi, float seconds) {
  const double f = midiHz(midi);
  Mono out(samplesFor(seconds));
  Phasor p1, p2, p3;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double attack = 1 - std::exp(-t / 0.002);
    double s = std::sin(p1.step(f)) * std::exp(-t / 0.6);
    s += 0.35 * std::sin(p2.step(f * 2.76)) * std::exp(-t / 0.18);
    s += 0.12 * std::sin(p3.step(f * 5.4)) * std::exp(-t / 0.06);
    out[i] = static_cast<float>(s * attack);
  }
  return out;
}

void addAt(Mono& mix, const Mono& voice, double atSeconds, float gain) {
  const std::size_t start = samplesFor(atSeconds);
  for (std::size_t i = 0; i < voice.size() && start + i < mix.size(); ++i) mix[start + i] += voice[i] * gain;
}

}  // namespace

Mono renderJingle() {
  Mono out(samplesFor(1.6));
  const int run[] = {72, 76, 79, 84};  // C5 E5 G5 C6
  for (int i = 0; i < 4; ++i) addAt(out, marimba(run[i], 1.0f), 0.1 * i, i == 3 ? 0.7f : 0.55f);
  for (const int note : {72, 76, 79, 84}) addAt(out, bell(note, 1.2f), 0.4, 0.22f);
  addAt(out, marimba(60, 0.5f), 0.4, 0.35f);  // a low C under the chord
  // Glitter: quick soft high notes tumbling down over the chord.
  const int glitter[] = {96, 100, 103, 98, 101, 96, 100};
  for (int i = 0; i < 7; ++i) addAt(out, bell(glitter[i], 0.4f), 0.46 + 0.07 * i, 0.06f);
  applyFades(out, 0.002f, 0.25f);
  return out;
}

}  // namespace sfx
