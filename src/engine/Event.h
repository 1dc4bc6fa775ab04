#pragma once
// Event: an ordered list of parameterless subscribers. Raising calls a snapshot of the list,
// so a subscriber may subscribe or unsubscribe safely. Unsubscribing removes the *last*
// subscription of that same target and operation.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace engine {

class Event {
 public:
  template <class T>
  void subscribe(T* target, void (T::*method)()) {
    entries_.push_back({keyOf(target, method), [target, method] { (target->*method)(); }});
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
    for (const auto& e : snapshot) e.call();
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
  };
  std::vector<Entry> entries_;
};

}  // namespace engine
