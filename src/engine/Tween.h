#pragma once
// Tween service: timed interpolation of one property. Durations are scaled game seconds.
// A tween moves from the first tween phase after its creation (for one started in Update,
// that same frame's); it captures its start value when created.
// Tweens are keyed by target object; a dead target silently ends its tweens.
#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Node;
class Image;

enum class Ease { Linear, OutQuad, InQuad, InOutQuad, OutBack, OutCubic, InCubic };
/// Pure easing of normalised time t in [0, 1].
float ease(Ease e, float t);

class TweenService;

/// Handle to a running tween; stays valid (and inert) after the tween ends.
class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle& setEase(Ease e);
  TweenHandle& onComplete(std::function<void()> callback);
  TweenHandle& setDelay(float seconds);
  bool isActive() const;

 private:
  friend class TweenService;
  TweenHandle(TweenService* s, unsigned long long id) : service_(s), id_(id) {}
  TweenService* service_ = nullptr;
  unsigned long long id_ = 0;
};

class TweenService {
 public:
  TweenService();
  ~TweenService();

  /// Generic: animates `from`→`to` (1 to 4 components) and calls `apply` with each value.
  TweenHandle to(Object& target, std::vector<float> from, std::vector<float> to, float durationSeconds,
                 std::function<void(const float* values)> apply);

  TweenHandle fillAmount(Image& image, float to, float durationSeconds);
  /// World position of the node's pivot.
  TweenHandle move(Node& node, Vec3 to, float durationSeconds);
  TweenHandle moveY(Node& node, float worldY, float durationSeconds);
  TweenHandle localMove(Node& node, Vec3 to, float durationSeconds);
  TweenHandle scale(Node& node, Vec3 to, float durationSeconds);
  TweenHandle fade(Object& target, float from, float to, float durationSeconds, std::function<void(float)> apply);

  /// Kills the running tweens of `target`. With `complete` each jumps to its end value and
  /// its completion callback runs. Returns how many were killed.
  int kill(const Object& target, bool complete);
  int countFor(const Object& target) const;
  int count() const;
  /// Tween phase of the frame.
  void advance(float deltaSeconds);

 private:
  friend class TweenHandle;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
