/*
 * Finds audio channels in a list, blends an image's colour and keeps booleans as integers in the
 * preferences. The channel searches walk the list in order and pass over references whose channel
 * is gone, so the order of the list decides between equal matches. ToGray and ToWhite are ToColor
 * with a fixed target.
 */
#include "ui/MyUtils.h"

#include <algorithm>

engine::AudioSource* MyUtils::GetElementAtName(const std::vector<engine::Ref<engine::AudioSource>>& list,
                                               const std::string& name) {
  for (const auto& ref : list) {
    engine::AudioSource* channel = ref.get();
    if (channel && channel->clip() && channel->clip()->name == name) return channel;
  }
  return nullptr;
}

engine::AudioSource* MyUtils::GetEmptySrc(const std::vector<engine::Ref<engine::AudioSource>>& list) {
  for (const auto& ref : list)
    if (engine::AudioSource* channel = ref.get(); channel && !channel->clip()) return channel;
  return nullptr;
}

// A channel without a clip qualifies too, as long as it is not playing.
engine::AudioSource* MyUtils::GetNotPlaying(const std::vector<engine::Ref<engine::AudioSource>>& list) {
  for (const auto& ref : list)
    if (engine::AudioSource* channel = ref.get(); channel && !channel->isPlaying()) return channel;
  return nullptr;
}

void MyUtils::ToColor(engine::Image* img, engine::Color target, float time) {
  if (!img) return;
  // The weight belongs to the current colour, not the target: red 0.2 toward 1 with `time` 0.25
  // becomes 1 + (0.2 - 1) * 0.25 = 0.8.
  const float w = std::clamp(time, 0.0f, 1.0f);
  const engine::Color c = img->color;
  img->color = {target.r + (c.r - target.r) * w, target.g + (c.g - target.g) * w, target.b + (c.b - target.b) * w,
                target.a + (c.a - target.a) * w};
}

void MyUtils::ToGray(engine::Image* img, float time) { ToColor(img, {0.5f, 0.5f, 0.5f, 1.0f}, time); }

void MyUtils::ToWhite(engine::Image* img, float time) { ToColor(img, {1, 1, 1, 1}, time); }

void MyUtils::SaveBool(const std::string& name, bool value) {
  engine::Runtime::get().prefs().setInt(name, value ? 1 : 0);
}

bool MyUtils::LoadBool(const std::string& name) {
  engine::Preferences& prefs = engine::Runtime::get().prefs();
  if (prefs.hasKey(name)) return prefs.getInt(name) == 1;
  // Reading has a side effect: from here on hasKey() finds the name.
  prefs.setInt(name, 0);
  return false;
}
