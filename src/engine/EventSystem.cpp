#include "engine/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Guard.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Ui.h"

namespace engine {

namespace {

bool hasRaycastTarget(const Node& node) {
  for (const auto& c : node.components())
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
  return false;
}

bool blocksRays(const Node& node) {
  for (const auto& c : node.components())
    if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && !g->blocksRaycasts) return false;
  return true;
}

// Inside the node's own rect, rotation and scale respected. A collapsed (zero-scale) node
// covers nothing.
bool containsScreenPoint(const Node& node, Vec2 point) {
  const Affine2 m = node.localToWorld();
  if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12f) return false;
  return node.localRect().contains(m.inverse().apply(point));
}

// Topmost hit in the subtree: children are drawn over their parent, later children over
// earlier ones, so they are tried first and in reverse.
Node* raycastSubtree(Node& node, Vec2 point) {
  if (!node.activeSelf() || !blocksRays(node)) return nullptr;
  const auto& children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Node* hit = raycastSubtree(**it, point)) return hit;
  if (hasRaycastTarget(node) && containsScreenPoint(node, point)) return &node;
  return nullptr;
}

template <class Handler>
bool implements(const Component& c) {
  return dynamic_cast<const Handler*>(&c) != nullptr;
}

template <class... Handlers>
Component* findReceiver(Node* hit) {
  for (Node* n = hit; n; n = n->parent())
    for (const auto& c : n->components())
      if ((implements<Handlers>(*c) || ...)) return c.get();
  return nullptr;
}

bool isDestroyQueued(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (n->isDestroyQueued()) return true;
  return false;
}

// The receiver if it can still take events: alive, shown and not on its way out.
template <class Handler>
Handler* live(const Ref<Component>& ref) {
  Component* c = ref.get();
  if (!c || !c->node().activeInHierarchy() || isDestroyQueued(c->node())) return nullptr;
  return dynamic_cast<Handler*>(c);
}

// The front-most shown handler in the subtree that takes Back: later children are drawn over
// earlier ones and over their parent, so they are asked first.
bool offerBack(Node& node) {
  // A node on its way out takes nothing, nor does anything inside it.
  if (!node.activeSelf() || node.isDestroyQueued()) return false;
  const auto& children = node.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (offerBack(**it)) return true;
  for (const auto& c : node.components()) {
    auto* handler = dynamic_cast<BackKeyHandler*>(c.get());
    if (!handler || !c->isAwake()) continue;
    bool taken = false;
    guardHook(*c, "OnBackKey", [&] { taken = handler->OnBackKey(); });
    if (taken) return true;
  }
  return false;
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// `receiver` is live: live<Handler>() said so just before.
template <class F>
void deliver(const Ref<Component>& receiver, const char* hook, F&& call) {
  guardHook(*receiver.get(), hook, std::forward<F>(call));
}

}  // namespace

Node* EventSystem::raycast(Vec2 screenPoint, SceneManager& scenes) const {
  const std::vector<Canvas*> canvases = scenes.canvasesInDrawOrder();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if (Node* hit = raycastSubtree((*it)->node(), screenPoint)) return hit;
  return nullptr;
}

void EventSystem::dispatchBack(Input& input, SceneManager& scenes) {
  if (!input.keyUp(Key::Back)) return;
  const std::vector<Canvas*> canvases = scenes.canvasesInDrawOrder();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
    if (offerBack((*it)->node())) {
      input.consumeKey(Key::Back);
      return;
    }
}

void EventSystem::reset() { pointers_.clear(); }

void EventSystem::process(const std::vector<PointerInput>& events, SceneManager& scenes) {
  for (const PointerInput& event : events) {
    switch (event.type) {
      case PointerInput::Type::Down: pressed(event, scenes); break;
      case PointerInput::Type::Move: moved(event); break;
      case PointerInput::Type::Up: released(event, scenes, false); break;
      case PointerInput::Type::Cancel: released(event, scenes, true); break;
    }
  }
}

void EventSystem::pressed(const PointerInput& event, SceneManager& scenes) {
  // A press on a pointer that never released (a lost Up) ends the old gesture first.
  if (pointers_.count(event.id)) released(event, scenes, true);
  PointerState state;
  state.data.pointerId = event.id;
  state.data.position = event.position;
  state.data.pressPosition = event.position;
  Node* hit = raycast(event.position, scenes);
  state.press = findReceiver<PointerDownHandler>(hit);
  state.click = findReceiver<PointerClickHandler>(hit);
  state.drag = findReceiver<BeginDragHandler, DragHandler, EndDragHandler>(hit);
  state.eligibleForClick = true;
  PointerState& slot = pointers_[event.id] = std::move(state);
  if (auto* h = live<PointerDownHandler>(slot.press))
    deliver(slot.press, "OnPointerDown", [&] { h->OnPointerDown(slot.data); });
}

void EventSystem::moved(const PointerInput& event) {
  auto it = pointers_.find(event.id);
  if (it == pointers_.end()) return;  // hover, or a press that began before a reset
  PointerState& s = it->second;
  s.data.delta = event.position - s.data.position;
  s.data.position = event.position;
  if (!s.dragging) {
    if (!s.drag || distance(event.position, s.data.pressPosition) <= dragThresholdPixels) return;
    s.dragging = true;
    s.data.dragging = true;
    Component* click = s.click.get();
    if (click && &click->node() != &s.drag->node()) s.eligibleForClick = false;
    if (auto* h = live<BeginDragHandler>(s.drag)) deliver(s.drag, "OnBeginDrag", [&] { h->OnBeginDrag(s.data); });
    // The begin-drag handler may have destroyed things; look the pointer up again.
    it = pointers_.find(event.id);
    if (it == pointers_.end()) return;
  }
  PointerState& d = it->second;
  if (auto* h = live<DragHandler>(d.drag)) deliver(d.drag, "OnDrag", [&] { h->OnDrag(d.data); });
}

void EventSystem::released(const PointerInput& event, SceneManager& scenes, bool canceled) {
  auto it = pointers_.find(event.id);
  if (it == pointers_.end()) return;
  PointerState s = std::move(it->second);
  pointers_.erase(it);
  s.data.delta = event.position - s.data.position;
  s.data.position = event.position;

  if (auto* h = live<PointerUpHandler>(s.press)) deliver(s.press, "OnPointerUp", [&] { h->OnPointerUp(s.data); });
  if (!canceled && s.eligibleForClick && s.click) {
    Component* overNow = findReceiver<PointerClickHandler>(raycast(event.position, scenes));
    // A Button checks its own and its groups' interactable flags.
    if (overNow == s.click.get()) {
      if (auto* h = live<PointerClickHandler>(s.click)) {
        s.data.clickCount = 1;
        deliver(s.click, "OnPointerClick", [&] { h->OnPointerClick(s.data); });
      }
    }
  }
  if (s.dragging)
    if (auto* h = live<EndDragHandler>(s.drag)) deliver(s.drag, "OnEndDrag", [&] { h->OnEndDrag(s.data); });
}

}  // namespace engine
