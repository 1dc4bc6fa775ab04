#pragma once
// Finishing a rendered clip: fades so nothing starts or stops with a click, and levels so
// every effect sounds about as loud as the others while staying under its peak ceiling.
#include "Dsp.h"

namespace sfx {

/// Raised-cosine fade-in over the first and fade-out over the last seconds of `samples`.
void applyFades(Mono& samples, float fadeInSeconds, float fadeOutSeconds);

float peakOf(const Mono& samples);

/// Momentary loudness as a linear RMS: the loudest 400 ms (or the whole clip, if shorter)
/// after the usual ear weighting (bass rolled off, presence lifted by 4 dB), so a bright
/// hiss and a low moo compare as a listener would hear them.
float loudness(const Mono& samples);

/// Scales to `targetRms` of `loudness`, then lowers the gain if the peak would pass
/// `peakCeiling` (linear gains).
void levelEffect(Mono& samples, float targetRms, float peakCeiling);

/// Scales both channels together so the louder peak lands on `peak`.
void levelToPeak(Stereo& music, float peak);

}  // namespace sfx
