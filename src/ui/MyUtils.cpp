#include "ui/MyUtils.h"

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

engine::AudioSource* MyUtils::GetNotPlaying(const std::vector<engine::Ref<engine::AudioSource>>& list) {
  for (const auto& ref : list)
    if (engine::AudioSource* channel = ref.get(); channel && !channel->isPlaying()) return channel;
  return nullptr;
}
