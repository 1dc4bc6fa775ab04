#pragma once
// Component: behaviour attached to a node. The runtime calls, in this order:
//   Awake     when the node is first shown in a loaded scene (hidden nodes wait)
//   OnEnable  each time it becomes shown
//   Start     once, before its first Update (queued; run at the frame's start phase)
//   Update    every frame while shown
//   OnDisable each time it is hidden (its frame tasks stop)
//   OnDestroy when destroyed, if it was awoken
// A node's hooks are never called after it is destroyed. An exception thrown from a hook is
// logged and ends only that call (engine/Guard.h).
//
// Singletons claim their instance in Awake. Every shown component of a scene has run Awake
// before any Start of that scene runs, so a Start (or a later Awake) may use any instance the
// scene claims, whatever the order of the nodes in the scene file:
//   - scene-local (MainController, Manager): `if (!instance) instance = this;` in Awake;
//   - long-lived, until the app ends (SoundController, Animals, the ads, share and native
//     features controllers): `if (!engine::claimLongLivedInstance(Instance, *this)) return;`
//     in Awake; a copy arriving with a later scene destroys its own node there.
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {

class Node;
struct TypeInfo;

class Component : public Object {
 public:
  ~Component() override;

  Node& node() const { return *node_; }
  /// Registered type name ("Image", "Manager"), or "" for an unregistered type.
  const std::string& typeName() const;
  /// The type name for log lines: typeName(), or "(unregistered component)".
  std::string displayName() const;
  const TypeInfo* typeInfo() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  bool isAwake() const { return awake_; }
  bool isStarted() const { return started_; }

  // --- frame tasks ----------------------------------------------------------------------
  /// Runs `task` now up to its first wait; the runtime resumes it afterwards. The task
  /// belongs to this component: it stops with stopTask(), stopAllTasks(), on hide and on
  /// destruction.
  TaskHandle startTask(Task task);
  /// Stops one of this component's own tasks; a task that has ended, or is another
  /// component's, is left alone.
  void stopTask(TaskHandle task);
  void stopAllTasks();
  bool isTaskRunning(TaskHandle task) const;
  int runningTaskCount() const;

 private:
  friend class Node;
  friend class Lifecycle;
  friend class Runtime;
  Node* node_ = nullptr;
  bool awake_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  bool startQueued_ = false;
};

namespace detail {
bool claimOrDestroy(Component& self, bool heldByAnother);
}

/// The claim of a singleton that lives until the app ends; call it first thing in Awake. If
/// `instance` holds another live component, destroys this component's node and returns false.
/// Otherwise stores `self` in `instance`, keeps its node across scene loads (it becomes a
/// root of the persistent scene, at its world placement) and returns true.
template <class T>
bool claimLongLivedInstance(Ref<T>& instance, T& self) {
  const bool claimed = detail::claimOrDestroy(self, instance && instance.get() != &self);
  if (claimed) instance = &self;
  return claimed;
}

// --- pointer events -------------------------------------------------------------------
/// Screen pixels, origin bottom-left.
struct PointerEventData {
  int pointerId = 0;
  Vec2 position;       ///< current position
  Vec2 pressPosition;  ///< where the press began
  Vec2 delta;          ///< movement since the previous event of this pointer
  bool dragging = false;
  int clickCount = 0;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData&) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData&) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData&) = 0;
};
class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData&) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnDrag(PointerEventData&) = 0;
};
class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData&) = 0;
};

// --- the Back key ---------------------------------------------------------------------
/// What is drawn over the game and has the focus while it is open (a dialog, a share sheet, an
/// ad). A Back key released in a frame is offered to the shown handlers front to back, as a
/// press is (the canvas drawn on top first, and in it the node drawn last first); the first
/// that answers true takes it, and the game's own polling (Input::keyUp) does not see it in that
/// frame. Answer false while closed, so that Back reaches the game.
class BackKeyHandler {
 public:
  virtual ~BackKeyHandler() = default;
  virtual bool OnBackKey() = 0;
};

}  // namespace engine
