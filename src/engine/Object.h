#pragma once
// Liveness: every engine object owns a token; Ref<T> watches it and reads as empty once the
// object is gone. This is what "holds no live X" means throughout the game code.
#include <memory>
#include <string>

namespace engine {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  /// The token a Ref<T> watches; it expires when this object is destroyed.
  std::weak_ptr<void> aliveToken() const { return token_; }

 private:
  std::shared_ptr<char> token_ = std::make_shared<char>(0);
};

/// Weak reference to an Object subclass. Never dangles: get() is nullptr after destruction.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr_(object) {
    if (object) token_ = static_cast<const Object*>(object)->aliveToken();
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }
  /// True for a Ref that once pointed at an object that has since died.
  bool isDead() const { return ptr_ && token_.expired(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> token_;
};

}  // namespace engine
