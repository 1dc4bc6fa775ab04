// The background tune: 16 bars of C major at about 110 bpm, marimba melody over soft chord
// plucks and bass, with a shaker and a woodblock. Rendered as one exact loop: whatever rings
// past the last bar is folded back onto the first, and the echo and room run round the loop
// twice so their tails at the seam are the ones the loop itself produces.
#include <array>
#include <cmath>

#include "Clips.h"

namespace sfx {

/// A struck bar: the fundamental rings, the 4th-ish partial that makes a marimba "wooden"
/// dies fast, and a soft mallet thump starts it. `brightness` scales the upper partials.
Mono marimba(int midi, float brightness) {
  const double f = midiHz(midi);
  const double ring = 0.55 * std::pow(440.0 / f, 0.35);
  Mono out(samplesFor(std::min(5 * ring, 2.5)));
  Phasor p1, p2, p3;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double attack = 1 - std::exp(-t / 0.0012);
    double s = std::sin(p1.step(f)) * std::exp(-t / ring);
    s += brightness * 0.3 * std::sin(p2.step(f * 3.93)) * std::exp(-t / 0.09);
    s += brightness * 0.06 * std::sin(p3.step(f * 9.2)) * std::exp(-t / 0.025);
    out[i] = static_cast<float>(s * attack);
  }
  // The tail ends on an exact zero (it is already inaudible there).
  const int fade = samplesFor(0.05);
  for (int i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / fade;
  return out;
}

namespace {

constexpr int kBars = 16;
constexpr int kStepsPerBar = 8;  // eighth notes
// A whole number of samples per eighth keeps every bar, and so the loop, sample-exact:
// 12027 samples is 109.999 bpm.
constexpr int kSamplesPerStep = 12027;
constexpr int kLoopSamples = kBars * kStepsPerBar * kSamplesPerStep;
constexpr int kTailSamples = 3 * kSampleRate;

struct Note {
  int step;    ///< eighth within the bar
  int length;  ///< in eighths
  int midi;
};

// One bar of melody per line; C5 = 72.
const std::array<std::vector<Note>, kBars> kMelody = {{
    {{0, 2, 76}, {2, 2, 79}, {4, 2, 84}, {6, 2, 79}},
    {{0, 1, 86}, {1, 1, 84}, {2, 2, 83}, {4, 2, 79}, {6, 2, 74}},
    {{0, 2, 84}, {2, 1, 81}, {3, 1, 83}, {4, 2, 84}, {6, 2, 76}},
    {{0, 2, 77}, {2, 2, 81}, {4, 1, 79}, {5, 1, 77}, {6, 2, 76}},
    {{0, 1, 76}, {1, 1, 79}, {2, 2, 84}, {4, 1, 79}, {5, 1, 81}, {6, 2, 79}},
    {{0, 2, 81}, {2, 2, 84}, {4, 2, 81}, {6, 2, 77}},
    {{0, 1, 79}, {1, 1, 81}, {2, 1, 83}, {3, 1, 86}, {4, 2, 86}, {6, 2, 83}},
    {{0, 4, 84}, {6, 1, 79}, {7, 1, 81}},
    {{0, 2, 84}, {2, 2, 81}, {4, 2, 77}, {6, 2, 81}},
    {{0, 2, 79}, {2, 1, 76}, {3, 1, 79}, {4, 4, 84}},
    {{0, 1, 86}, {1, 1, 84}, {2, 2, 81}, {4, 2, 77}, {6, 2, 81}},
    {{0, 2, 83}, {2, 2, 86}, {4, 1, 83}, {5, 1, 81}, {6, 2, 79}},
    {{0, 1, 81}, {1, 1, 79}, {2, 1, 77}, {3, 1, 81}, {4, 2, 84}, {6, 2, 81}},
    {{0, 1, 79}, {1, 1, 76}, {2, 1, 72}, {3, 1, 76}, {4, 2, 79}, {6, 2, 84}},
    {{0, 2, 77}, {2, 2, 81}, {4, 2, 86}, {6, 2, 83}},
    // Ends on F over G, which leans into the E that opens the loop again.
    {{0, 2, 79}, {2, 2, 83}, {4, 1, 86}, {5, 1, 83}, {6, 1, 79}, {7, 1, 77}},
}};

struct Chord {
  int bass;                  ///< root, around C3
  std::array<int, 3> triad;  ///< around C4
};
constexpr Chord kC{48, {60, 64, 67}}, kG{43, {59, 62, 67}}, kAm{45, {60, 64, 69}}, kF{53, {60, 65, 69}},
    kDm{50, {62, 65, 69}};

// Chords by half bar.
const std::array<std::array<Chord, 2>, kBars> kChords = {{
    {kC, kC},
    {kG, kG},
    {kAm, kAm},
    {kF, kF},
    {kC, kC},
    {kF, kF},
    {kG, kG},
    {kC, kC},
    {kF, kF},
    {kC, kC},
    {kDm, kDm},
    {kG, kG},
    {kF, kF},
    {kC, kC},
    {kDm, kG},
    {kG, kG},
}};

/// Everything played is mixed into this longer-than-the-loop buffer, then folded.
struct Mix {
  Stereo out;
  Mix() {
    out.left.assign(kLoopSamples + kTailSamples, 0.0f);
    out.right.assign(kLoopSamples + kTailSamples, 0.0f);
  }
  /// Adds `voice` at `start` samples, panned (-1 left .. 1 right) at equal power.
  void add(const Mono& voice, int start, float pan, float gain) {
    const double angle = (pan + 1) * 3.141592653589793 / 4;
    const float l = static_cast<float>(std::cos(angle)) * gain, r = static_cast<float>(std::sin(angle)) * gain;
    for (std::size_t i = 0; i < voice.size() && start + i < out.left.size(); ++i) {
      out.left[start + i] += voice[i] * l;
      out.right[start + i] += voice[i] * r;
    }
  }
};

int stepStart(int bar, int step) { return (bar * kStepsPerBar + step) * kSamplesPerStep; }

/// A round, soft bass: sine with a touch of 2nd and 3rd harmonics so small speakers show it.
Mono bass(int midi, int lengthSamples) {
  const double f = midiHz(midi);
  const int release = samplesFor(0.06);
  Mono out(lengthSamples + release);
  Phasor p;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double phase = p.step(f);
    double env = (1 - std::exp(-t / 0.008)) * std::exp(-t / 0.9);
    if (int(i) >= lengthSamples) env *= 0.5 + 0.5 * std::cos(3.141592653589793 * (int(i) - lengthSamples) / release);
    out[i] = static_cast<float>(env * (std::sin(phase) + 0.28 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase)));
  }
  return out;
}

Mono shaker(Rng& rng) {
  Mono out(samplesFor(0.12));
  Biquad band, air;
  band.setBandPass(6500, 0.9);
  air.setHighPass(4000, 0.7);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double env = (1 - std::exp(-t / 0.006)) * std::exp(-t / 0.03);
    out[i] = static_cast<float>(env * air.process(band.process(rng.bipolar())));
  }
  return out;
}

Mono woodblock(double hz, Rng& rng) {
  Mono out(samplesFor(0.15));
  Phasor body, mode;
  Biquad knock;
  knock.setBandPass(hz * 1.6, 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kSampleRate;
    const double attack = 1 - std::exp(-t / 0.0006);
    double s =
        std::sin(body.step(hz)) * std::exp(-t / 0.028) + 0.35 * std::sin(mode.step(hz * 2.52)) * std::exp(-t / 0.012);
    s += 2.0 * knock.process(rng.bipolar()) * std::exp(-t / 0.004);
    out[i] = static_cast<float>(attack * s);
  }
  const int fade = samplesFor(0.01);
  for (int i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / fade;
  return out;
}

void playMelody(Mix& mix, Rng& rng) {
  for (int bar = 0; bar < kBars; ++bar)
    for (const Note& n : kMelody[bar]) {
      const float accent = n.step % 2 == 0 ? 1.0f : 0.85f;
      const float gain = accent * (0.92f + 0.08f * rng.uniform());
      mix.add(marimba(n.midi, 1.0f), stepStart(bar, n.step), 0.1f, 0.5f * gain);
    }
}

void playChords(Mix& mix, Rng& rng) {
  // Plucks on beats 2 and 4, the three voices spread across the field.
  for (int bar = 0; bar < kBars; ++bar)
    for (int step : {2, 6}) {
      const Chord& c = kChords[bar][step / 4];
      for (int v = 0; v < 3; ++v)
        mix.add(marimba(c.triad[v], 0.4f), stepStart(bar, step) + v * 90, -0.5f + 0.5f * v,
                0.13f * (0.9f + 0.1f * rng.uniform()));
    }
}

void playBass(Mix& mix) {
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& first = kChords[bar][0];
    const Chord& second = kChords[bar][1];
    const bool changes = first.bass != second.bass;
    const int fifth = second.bass + 7 <= 55 ? second.bass + 7 : second.bass - 5;
    const Note pattern[] = {
        {0, 3, first.bass}, {3, 1, first.bass}, {4, 3, changes ? second.bass : fifth}, {7, 1, second.bass}};
    for (const Note& n : pattern) {
      const float gain = n.step % 4 == 0 ? 0.42f : 0.3f;
      mix.add(bass(n.midi, n.length * kSamplesPerStep - samplesFor(0.03)), stepStart(bar, n.step), 0, gain);
    }
  }
}

void playPercussion(Mix& mix, Rng& rng) {
  for (int bar = 0; bar < kBars; ++bar) {
    for (int step = 0; step < kStepsPerBar; ++step) {
      const float gain = (step % 2 ? 0.4f : 0.25f) * (0.85f + 0.3f * rng.uniform());
      mix.add(shaker(rng), stepStart(bar, step), 0.45f, gain);
    }
    // Tick-tock on the back beats; the last bar of each half gets a little run instead.
    const bool fill = bar % 8 == 7;
    const std::vector<std::pair<int, double>> hits =
        fill ? std::vector<std::pair<int, double>>{{4, 1250}, {5, 940}, {6, 1250}, {7, 1250}}
             : std::vector<std::pair<int, double>>{{2, 1250}, {6, 940}};
    for (const auto& [step, hz] : hits) mix.add(woodblock(hz, rng), stepStart(bar, step), -0.4f, 0.4f);
  }
}

}  // namespace

Stereo renderMusic() {
  Mix mix;
  Rng rng(0x3051C);
  playMelody(mix, rng);
  playChords(mix, rng);
  playBass(mix);
  playPercussion(mix, rng);

  Stereo dry;
  dry.left.assign(mix.out.left.begin(), mix.out.left.begin() + kLoopSamples);
  dry.right.assign(mix.out.right.begin(), mix.out.right.begin() + kLoopSamples);
  for (int i = kLoopSamples; i < kLoopSamples + kTailSamples; ++i) {
    dry.left[i - kLoopSamples] += mix.out.left[i];
    dry.right[i - kLoopSamples] += mix.out.right[i];
  }

  // A dotted-quarter echo (crossing sides) and a small room, run over the loop twice; the
  // second pass is kept, so the tails leaving the end are the ones entering the start.
  const int echoSamples = 3 * kSamplesPerStep;
  Mono echoLeft(echoSamples, 0.0f), echoRight(echoSamples, 0.0f);
  OnePole echoToneLeft(3000), echoToneRight(3000);
  Room room(0.035f, 0.35f, 0.78f);
  Stereo wet;
  wet.left.resize(kLoopSamples);
  wet.right.resize(kLoopSamples);
  int e = 0;  // runs on across the passes: the echo is a plain delay of the loop's own signal
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kLoopSamples; ++i, e = (e + 1) % echoSamples) {
      const float l = dry.left[i], r = dry.right[i];
      const float delayedL = echoLeft[e], delayedR = echoRight[e];
      echoLeft[e] = echoToneLeft.process(r + 0.3f * delayedR);
      echoRight[e] = echoToneRight.process(l + 0.3f * delayedL);
      float roomL = 0, roomR = 0;
      room.process(0.5f * (l + r), roomL, roomR);
      if (pass == 1) {
        wet.left[i] = l + 0.16f * delayedL + 0.22f * roomL;
        wet.right[i] = r + 0.16f * delayedR + 0.22f * roomR;
      }
    }
  }
  return wet;
}

}  // namespace sfx
