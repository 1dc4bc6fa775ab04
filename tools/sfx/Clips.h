#pragma once
// Every clip the game ships, by resource path, with the recipe that renders it.
#include <string>
#include <vector>

#include "Dsp.h"

namespace sfx {

struct Clip {
  int channels = 1;
  Mono samples;  ///< interleaved when stereo, already faded and levelled
};

struct ClipRecipe {
  std::string path;  ///< resource path below sounds/, e.g. "sfx/moo"
  Clip (*render)();
};

const std::vector<ClipRecipe>& clipRecipes();
/// nullptr for an unknown path.
const ClipRecipe* findRecipe(const std::string& path);

// The raw renders, before levelling (Effects.cpp, Voices.cpp, Music.cpp).
enum class Animal { Cow, Goat, Sheep };
Mono renderClick();
Mono renderPress();
/// The reward at the full bucket: a rising arpeggio into a ringing chord with sparkles.
Mono renderJingle();
Mono renderSquirt(Animal animal, int variant);
Mono renderMoo();
Mono renderBleat();
Mono renderBaa();
/// A struck marimba bar of semitone `midi`; `brightness` scales the upper partials (Music.cpp).
Mono marimba(int midi, float brightness);
/// Exactly a whole number of bars; its last sample runs on into its first.
Stereo renderMusic();
// The toolbox demonstration's sounds (Toolbox.cpp); the hum is a seamless one-second loop.
Mono renderPop();
Mono renderChime();
Mono renderHum();

}  // namespace sfx
