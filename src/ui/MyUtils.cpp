#include "ui/MyUtils.h"

engine::AudioSource* MyUtils::GetElementAtName(const std::vector<engine::Ref<engine::AudioSource>>& list,
                                               const std::string& name) {
  for (const auto& ref : list) {
    engine::AudioSource* channel = ref.get();
    if (channel && channel->clip() && channel->clip()->name == name) return channel;
  }
  return nullptr;
}
