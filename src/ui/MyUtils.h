#pragma once
// Static helpers shared by the game's components.
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"

class MyUtils {
 public:
  /// A uniformly random element from the runtime's shared generator; T{} for an empty list.
  template <class T>
  static T RandomElement(const std::vector<T>& collection) {
    if (collection.empty()) return T{};
    const int i = engine::Runtime::get().random().range(0, static_cast<int>(collection.size()));
    return collection[static_cast<std::size_t>(i)];
  }

  /// The first live channel whose clip is named exactly `name`, or nullptr.
  static engine::AudioSource* GetElementAtName(const std::vector<engine::Ref<engine::AudioSource>>& list,
                                               const std::string& name);
  /// The first live channel without a clip, or nullptr.
  static engine::AudioSource* GetEmptySrc(const std::vector<engine::Ref<engine::AudioSource>>& list);
  /// The first live channel that is not playing, or nullptr.
  static engine::AudioSource* GetNotPlaying(const std::vector<engine::Ref<engine::AudioSource>>& list);
};
