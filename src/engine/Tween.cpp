/*
 * Runs timed changes of values, one step per call of advance(). The service's methods read the
 * start value, wrap a setter in a callback and pass both to Impl::add(), which appends a tween to
 * one shared deque and returns a handle holding its id. Handles and kill() look tweens up by that
 * id, so an ended tween is simply not found. Ending a tween only marks it inactive; compact()
 * removes it later, once no pass is walking the deque.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"

namespace engine {

float ease(Ease e, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InQuad: return t * t;
    // The halves meet at t = 0.5, where both formulas give 0.5.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      // u runs from -1 to 0, which gives 0 at the start and 1 at the end. In between the result
      // passes 1, about 1.09 at t = 0.5, so setters must cope with values beyond the target.
      const float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::OutCubic: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
  }
  return t;
}

namespace {

// Elapsed time is a sum of float deltas; a tween this close to its end has ended, so that
// 0.2 s at 1/60 s per frame takes exactly 12 frames.
constexpr double kEndTolerance = 1e-5;

// Stops exceptions from user callbacks here. One that escaped would leave advance() with
// `advancing` still set, and each later pass would be refused.
template <class F>
void runGuarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::write("Tween", std::string(what) + " failed [" + e.what() + "]");
  } catch (...) {
    log::write("Tween", std::string(what) + " failed [unknown exception]");
  }
}

}  // namespace

struct TweenService::Impl {
  struct Tween {
    unsigned long long id = 0;
    const Object* key = nullptr;  // identity for kill/count, never dereferenced
    // Setters capture raw pointers to the target, so this token has to be checked before `apply`
    // is called.
    std::weak_ptr<void> alive;    // the target's liveness token
    std::array<float, 4> from{}, to{};
    int size = 1;
    float duration = 0;
    float delay = 0;
    Ease easing = Ease::OutQuad;
    // Counts only the time after the delay has run out.
    double elapsed = 0;
    bool active = true;
    std::function<void(const float*)> apply;
    std::function<void()> onComplete;
  };

  // A deque keeps references to its elements valid while callbacks add tweens.
  std::deque<Tween> tweens;
  // Ids are not reused, so a handle to an ended tween cannot reach a later one.
  unsigned long long nextId = 1;
  // Set during a pass of advance(); it turns away a nested pass and holds back compact().
  bool advancing = false;
  bool someEnded = false;  // an inactive tween waits for compact()

  // Searches from the newest end, where a handle that was just returned finds its tween at once.
  // An ended tween gives nullptr even while it is still in the deque.
  Tween* find(unsigned long long id) {
    for (auto it = tweens.rbegin(); it != tweens.rend(); ++it)
      if (it->id == id) return it->active ? &*it : nullptr;
    return nullptr;
  }

  // The second test matters between passes: a target may have died while its tween is still marked
  // active.
  static bool isLive(const Tween& t) { return t.active && !t.alive.expired(); }

  void applyValues(Tween& t, double progress) {
    std::array<float, 4> value{};
    const float k = ease(t.easing, static_cast<float>(progress));
    for (int i = 0; i < t.size; ++i) value[i] = t.from[i] + (t.to[i] - t.from[i]) * k;
    runGuarded("tween update", [&] { t.apply(value.data()); });
  }

  // Sets the end value exactly and runs the callback; the tween is already inactive so that
  // the callback sees it as ended.
  void finish(Tween& t) {
    t.active = false;
    someEnded = true;
    // A dead target gets neither the end value nor the completion callback.
    if (t.alive.expired()) return;
    const auto apply = std::move(t.apply);
    const auto to = t.to;
    runGuarded("tween update", [&] { apply(to.data()); });
    if (auto callback = std::move(t.onComplete)) runGuarded("tween completion callback", callback);
  }

  // Most frames end no tween; only then is the list walked for removal.
  void compact() {
    // Erasing during a pass would shift the indices advance() counts by and break the reference it
    // holds to the current tween.
    if (advancing || !someEnded) return;
    someEnded = false;
    while (!tweens.empty() && !tweens.front().active) tweens.pop_front();
    std::erase_if(tweens, [](const Tween& t) { return !t.active; });
  }

  TweenHandle add(TweenService* service, const Object& target, const float* from, const float* to, int size,
                  float duration, std::function<void(const float*)> apply) {
    Tween t;
    t.id = nextId++;
    t.key = &target;
    t.alive = target.aliveToken();
    // Keeps the copies below within the four-element arrays; `from` and `to` must hold at least
    // this many values.
    t.size = std::clamp(size, 1, 4);
    std::copy(from, from + t.size, t.from.begin());
    std::copy(to, to + t.size, t.to.begin());
    // A negative, infinite or NaN duration becomes 0, so the tween jumps to its end value in the
    // first pass after any delay.
    t.duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
    t.apply = std::move(apply);
    tweens.push_back(std::move(t));
    return TweenHandle(service, tweens.back().id);
  }
};

// --- handle ------------------------------------------------------------------------------

TweenHandle& TweenHandle::setEase(Ease e) {
  // On an empty handle or an ended tween this does nothing, and returning *this lets a chain of
  // setters go on regardless.
  if (auto* t = service_ ? service_->impl_->find(id_) : nullptr) t->easing = e;
  return *this;
}

// Replaces any callback set before. One that is attached after the tween has ended is dropped and
// does not run.
TweenHandle& TweenHandle::onComplete(std::function<void()> callback) {
  if (auto* t = service_ ? service_->impl_->find(id_) : nullptr) t->onComplete = std::move(callback);
  return *this;
}

// Replaces whatever delay is left. On a tween already moving it acts as a pause, since `elapsed`
// is kept and the motion resumes from there.
TweenHandle& TweenHandle::setDelay(float seconds) {
  if (auto* t = service_ ? service_->impl_->find(id_) : nullptr)
    t->delay = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
  return *this;
}

bool TweenHandle::isActive() const {
  const auto* t = service_ ? service_->impl_->find(id_) : nullptr;
  return t && TweenService::Impl::isLive(*t);
}

// --- service -----------------------------------------------------------------------------

TweenService::TweenService() : impl_(std::make_unique<Impl>()) {}
TweenService::~TweenService() = default;

TweenHandle TweenService::to(Object& target, std::vector<float> from, std::vector<float> to, float durationSeconds,
                             std::function<void(const float* values)> apply) {
  // The shortest input decides: three start values with two end values animate two components, and
  // anything past the fourth is ignored.
  const int size = static_cast<int>(std::min({from.size(), to.size(), std::size_t{4}}));
  if (size == 0 || !apply) {
    log::write("Tween", "tween with no values or no setter ignored");
    return {};
  }
  return impl_->add(this, target, from.data(), to.data(), size, durationSeconds, std::move(apply));
}

TweenHandle TweenService::fillAmount(Image& image, float to, float durationSeconds) {
  const float from = image.fillAmount();
  Image* target = &image;  // only called while the image lives
  return impl_->add(this, image, &from, &to, 1, durationSeconds,
                    [target](const float* v) { target->setFillAmount(v[0]); });
}

// The start is read now, even if a delay is set afterwards. If something else moves the node
// during the delay, the first step puts it back on the path from the old start.
TweenHandle TweenService::move(Node& node, Vec3 to, float durationSeconds) {
  const Vec3 p = node.worldPosition();
  const float a[3] = {p.x, p.y, p.z}, b[3] = {to.x, to.y, to.z};
  Node* target = &node;
  return impl_->add(this, node, a, b, 3, durationSeconds, [target](const float* v) {
    target->setWorldPosition({v[0], v[1], v[2]});
  });
}

TweenHandle TweenService::moveY(Node& node, float worldY, float durationSeconds) {
  const float from = node.worldPosition().y;
  Node* target = &node;
  return impl_->add(this, node, &from, &worldY, 1, durationSeconds, [target](const float* v) {
    // Only y is driven; x and z stay wherever anything else puts them meanwhile.
    Vec3 p = target->worldPosition();
    p.y = v[0];
    target->setWorldPosition(p);
  });
}

TweenHandle TweenService::localMove(Node& node, Vec3 to, float durationSeconds) {
  const Vec3 p = node.localPosition();
  const float a[3] = {p.x, p.y, p.z}, b[3] = {to.x, to.y, to.z};
  Node* target = &node;
  return impl_->add(this, node, a, b, 3, durationSeconds, [target](const float* v) {
    target->setLocalPosition({v[0], v[1], v[2]});
  });
}

TweenHandle TweenService::scale(Node& node, Vec3 to, float durationSeconds) {
  const Vec3 s = node.localScale();
  const float a[3] = {s.x, s.y, s.z}, b[3] = {to.x, to.y, to.z};
  Node* target = &node;
  return impl_->add(this, node, a, b, 3, durationSeconds, [target](const float* v) {
    target->setLocalScale({v[0], v[1], v[2]});
  });
}

TweenHandle TweenService::fade(Object& target, float from, float to, float durationSeconds,
                               std::function<void(float)> apply) {
  // Has to be tested here, because the lambda below would count as a valid setter even around an
  // empty function.
  if (!apply) {
    log::write("Tween", "fade with no setter ignored");
    return {};
  }
  return impl_->add(this, target, &from, &to, 1, durationSeconds,
                    [apply = std::move(apply)](const float* v) { apply(v[0]); });
}

int TweenService::kill(const Object& target, bool complete) {
  // Ids first: a completion callback may start or kill tweens of any target.
  std::vector<unsigned long long> ids;
  for (const auto& t : impl_->tweens)
    if (t.active && t.key == &target) ids.push_back(t.id);
  int killed = 0;
  for (const auto id : ids) {
    // Looked up afresh for each id, as a callback run for an earlier one may have changed the
    // list. Tweens that such callbacks start for this target are not in `ids` and keep running.
    Impl::Tween* t = impl_->find(id);
    if (!t) continue;  // ended by an earlier callback
    ++killed;
    if (complete) impl_->finish(*t);
    else {
      // Without `complete` the property stays where the last step left it, and the completion
      // callback does not run.
      t->active = false;
      impl_->someEnded = true;
    }
  }
  // Does nothing when kill() is called from a callback during a pass; advance() then removes the
  // tweens at its end.
  impl_->compact();
  return killed;
}

int TweenService::countFor(const Object& target) const {
  int n = 0;
  for (const auto& t : impl_->tweens)
    if (t.key == &target && Impl::isLive(t)) ++n;
  return n;
}

int TweenService::count() const {
  int n = 0;
  for (const auto& t : impl_->tweens)
    if (Impl::isLive(t)) ++n;
  return n;
}

void TweenService::advance(float deltaSeconds) {
  Impl& im = *impl_;
  if (im.advancing) {
    log::write("Tween", "advance called from inside a tween callback; ignored");
    return;
  }
  // A negative or non-finite delta counts as 0. Such a pass moves nothing forward, though tweens
  // of zero duration still end in it.
  const double dt = std::isfinite(deltaSeconds) ? std::max(deltaSeconds, 0.0f) : 0.0;
  im.advancing = true;
  // Tweens created by callbacks during this pass start with the next one.
  const std::size_t count = im.tweens.size();
  // Walks by index because appending to a deque invalidates its iterators, though not references
  // to its elements.
  for (std::size_t i = 0; i < count; ++i) {
    Impl::Tween& t = im.tweens[i];
    if (!t.active) continue;
    if (t.alive.expired()) {
      t.active = false;
      im.someEnded = true;
      continue;
    }
    double step = dt;
    if (t.delay > 0) {
      // The part of the step left over from the delay goes to the motion: a delay of 0.01 s with a
      // step of 0.016 s leaves 0.006 s, so no time is lost.
      const double used = std::min<double>(t.delay, step);
      t.delay -= static_cast<float>(used);
      step -= used;
      if (t.delay > kEndTolerance) continue;
      t.delay = 0;
    }
    t.elapsed += step;
    // Zero durations always end here, so the division in the other branch has a positive divisor.
    if (t.elapsed + kEndTolerance >= t.duration) im.finish(t);
    else im.applyValues(t, t.elapsed / t.duration);
  }
  // Must be cleared before compact(), which returns at once while it is set.
  im.advancing = false;
  im.compact();
}

}  // namespace engine
