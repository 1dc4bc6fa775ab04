#pragma once
// Event: an ordered list of parameterless subscribers. Raising calls a snapshot of the list,
// so a subscriber may subscribe or unsubscribe safely. Unsubscribing removes the *last*
// subscription of that same target and operation. A subscriber that is an engine Object is
// skipped once it has been destroyed, so a source that outlives it never calls a dead object.
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Event {
 public:
  template <class T>
  void subscribe(T* target, void (T::*method)()) {
    std::weak_ptr<void> alive;
    if constexpr (std::is_base_of_v<Object, T>) alive = static_cast<const Object*>(target)->aliveToken();
    entries_.push_back({keyOf(target, method), [target, method] { (target->*method)(); }, std::move(alive),
                        std::is_base_of_v<Object, T>});
  }
  template <class T>
  void unsubscribe(T* target, void (T::*method)()) {
    const Key key = keyOf(target, method);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->key == key) {
        entries_.erase(std::next(it).base());
        return;
      }
    }
  }
  void raise() const {
    const auto snapshot = entries_;
    for (const auto& e : snapshot)
      if (!e.watched || !e.alive.expired()) e.call();
  }
  bool empty() const { return entries_.empty(); }
  int count() const { return static_cast<int>(entries_.size()); }
  void clear() { entries_.clear(); }

 private:
  struct Key {
    const void* target = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{};
    bool operator==(const Key&) const = default;
  };
  template <class T, class M>
  static Key keyOf(T* target, M method) {
    static_assert(sizeof(M) <= 2 * sizeof(void*));
    Key k;
    k.target = target;
    std::memcpy(k.method.data(), &method, sizeof(M));
    return k;
  }
  struct Entry {
    Key key;
    std::function<void()> call;
    std::weak_ptr<void> alive;  // the target's token when it is an Object
    bool watched = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace engine
