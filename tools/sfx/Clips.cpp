#include "Clips.h"

#include "Master.h"

namespace sfx {
namespace {

// Effects sit a little under -3 dBFS so the lossy encoder's overshoot stays below it; the
// music sits well under the effects so a squirt or a moo always reads over it.
const float kEffectCeiling = static_cast<float>(dbToGain(-3.3));
const float kEffectLoudness = static_cast<float>(dbToGain(-13.5));
const float kMusicPeak = static_cast<float>(dbToGain(-9.3));
// Squirts come many times a minute: softer than the other effects, their peak well down.
const float kSquirtCeiling = static_cast<float>(dbToGain(-7.5));
const float kSquirtLoudness = static_cast<float>(dbToGain(-17.0));
// A press answers every touch: quieter still.
const float kPressLoudness = static_cast<float>(dbToGain(-21.0));

Clip effect(Mono samples) {
  levelEffect(samples, kEffectLoudness, kEffectCeiling);
  return {1, std::move(samples)};
}

template <Animal A, int V>
Clip squirt() {
  Mono samples = renderSquirt(A, V);
  levelEffect(samples, kSquirtLoudness, kSquirtCeiling);
  return {1, std::move(samples)};
}

Clip press() {
  Mono samples = renderPress();
  levelEffect(samples, kPressLoudness, kEffectCeiling);
  return {1, std::move(samples)};
}

Clip music() {
  Stereo tune = renderMusic();
  levelToPeak(tune, kMusicPeak);
  Clip clip{2, {}};
  clip.samples.reserve(tune.left.size() * 2);
  for (std::size_t i = 0; i < tune.left.size(); ++i) {
    clip.samples.push_back(tune.left[i]);
    clip.samples.push_back(tune.right[i]);
  }
  return clip;
}

}  // namespace

const std::vector<ClipRecipe>& clipRecipes() {
  static const std::vector<ClipRecipe> recipes = {
      {"sfx/click", [] { return effect(renderClick()); }},
      {"sfx/cow_squirt1", squirt<Animal::Cow, 1>},
      {"sfx/cow_squirt2", squirt<Animal::Cow, 2>},
      {"sfx/goat_squirt1", squirt<Animal::Goat, 1>},
      {"sfx/goat_squirt2", squirt<Animal::Goat, 2>},
      {"sfx/sheep_squirt1", squirt<Animal::Sheep, 1>},
      {"sfx/sheep_squirt2", squirt<Animal::Sheep, 2>},
      {"sfx/moo", [] { return effect(renderMoo()); }},
      {"sfx/bleat", [] { return effect(renderBleat()); }},
      {"sfx/baa", [] { return effect(renderBaa()); }},
      {"sfx/press", press},
      {"sfx/jingle", [] { return effect(renderJingle()); }},
      {"music/music", music},
      // Played by name by the resource sound manager, so named as the demonstration needs:
      // "pop" reaches the channel of "pop2" once that has played.
      {"Sounds/pop2", [] { return effect(renderPop()); }},
      {"Sounds/chime", [] { return effect(renderChime()); }},
      {"Sounds/hum", [] { return effect(renderHum()); }},
  };
  return recipes;
}

const ClipRecipe* findRecipe(const std::string& path) {
  for (const auto& r : clipRecipes())
    if (r.path == path) return &r;
  return nullptr;
}

}  // namespace sfx
