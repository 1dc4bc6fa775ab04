#pragma once
// Turns raw pointer events into UI events: press, release, click, begin-drag (after a small
// threshold), drag, end-drag. A press goes to the topmost raycast target under the pointer
// or, if it does not handle that event, to its nearest ancestor that does; drags go to the
// node that received begin-drag and the release to the node that received the press. Each
// pointer id is tracked on its own (multi-touch).
#include <map>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/Object.h"

namespace engine {

class SceneManager;
class Node;

class EventSystem {
 public:
  float dragThresholdPixels = 10;

  /// Input phase of the frame, first: a Back released this frame goes to the shown
  /// BackKeyHandler in front (engine/Component.h); the one that takes it uses the key up.
  void dispatchBack(Input& input, SceneManager& scenes);
  /// Input phase of the frame, then: the pointer events in order.
  void process(const std::vector<PointerInput>& events, SceneManager& scenes);
  /// Topmost shown node with a raycast-target graphic under `screenPoint`, or nullptr.
  Node* raycast(Vec2 screenPoint, SceneManager& scenes) const;
  /// Forgets every pointer's targets (a scene change).
  void reset();

 private:
  struct PointerState {
    PointerEventData data;
    Ref<Component> press;  // the down/up receiver
    Ref<Component> click;  // the click receiver found at press time
    Ref<Component> drag;   // the begin/drag/end receiver found at press time
    bool dragging = false;
    bool eligibleForClick = false;
  };
  void pressed(const PointerInput& event, SceneManager& scenes);
  void moved(const PointerInput& event);
  void released(const PointerInput& event, SceneManager& scenes, bool canceled);

  std::map<int, PointerState> pointers_;
};

}  // namespace engine
