/*
 * Compares the screen's shape with the gate's viewOrientation on waking and in each update, and
 * has the gate show its view again when they differ.
 */
#include "policy/PolicyScreenOrientation.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace PolicyPopup {

PolicyViewOrientation PolicyScreenOrientation::orientationFor(engine::Vec2 screen) {
  // A square screen counts as portrait.
  return screen.x > screen.y ? PolicyViewOrientation::Landscape : PolicyViewOrientation::Portrait;
}

void PolicyScreenOrientation::Awake() {
  if (!manager) {
    engine::log::write("PolicyScreenOrientation", "'" + node().path() + "' has no manager");
    return;
  }
  manager->viewOrientation = orientationFor(engine::Runtime::get().screenSize());
}

void PolicyScreenOrientation::Update() {
  PolicyManager* gate = manager.get();
  // Until the gate has started, its own Start will show the view.
  if (!gate || !gate->isStarted()) return;
  const PolicyViewOrientation wanted = orientationFor(engine::Runtime::get().screenSize());
  if (wanted == gate->viewOrientation) return;
  gate->viewOrientation = wanted;
  PolicyView* view = gate->view.get();
  // Taken before showView, which replaces view->window.
  PolicyWindow* previous = view ? view->window.get() : nullptr;
  gate->showView();
  // Both orientations may share one window, which must then stay active.
  if (previous && view->window.get() != previous) previous->node().setActive(false);
}

void PolicyScreenOrientation::reflect(engine::TypeBuilder<PolicyScreenOrientation>& t) {
  t.field("manager", &PolicyScreenOrientation::manager);
}

}  // namespace PolicyPopup
