#pragma once
// Static helpers shared by the game's components: a random element, channels by clip name,
// one-step colour blends of an image, and booleans in the preferences store.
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

  /// Sets the image's colour once, at once, to target + (current - target) * w per channel,
  /// w = `time` clamped to 0..1: 0 gives the target, 1 leaves the colour. Nothing animates.
  /// The target is mid gray (0.5, 0.5, 0.5, 1), white, or `color`. A null image is ignored.
  static void ToGray(engine::Image* img, float time);
  static void ToWhite(engine::Image* img, float time);
  static void ToColor(engine::Image* img, engine::Color color, float time);

  /// Stores 1 for true, 0 for false under `name`.
  static void SaveBool(const std::string& name, bool value);
  /// True only for a stored 1. A missing key is stored as 0 and reads false.
  static bool LoadBool(const std::string& name);
};
