/*
 * Reads the stored acceptance flag on waking and moves on to the next scene if it is set.
 * Otherwise the view is filled with a matching style and given a callback that stores the
 * acceptance and takes the same path onwards.
 */
#include "policy/PolicyManager.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace PolicyPopup {

bool PolicyManager::IsPolicyAccepted() {
  // The optional is empty until the first call, so a stored 0 is cached too and not read again.
  if (!m_isPolicyAccepted) m_isPolicyAccepted = engine::Runtime::get().prefs().getInt(PREFS_KEY, 0) == 1;
  return *m_isPolicyAccepted;
}

void PolicyManager::IsPolicyAccepted(bool value) {
  engine::Runtime::get().prefs().setInt(PREFS_KEY, value ? 1 : 0);
  m_isPolicyAccepted = value;
}

void PolicyManager::TryLoadNextScene() {
  if (!IsPolicyAccepted()) return;
  engine::SceneManager& scenes = engine::Runtime::get().scenes();
  scenes.loadScene(scenes.activeSceneIndex() + 1);
}

void PolicyManager::AcceptPolicy() {
  // The flag must be set first, because TryLoadNextScene checks it and would otherwise return
  // without loading.
  IsPolicyAccepted(true);
  TryLoadNextScene();
}

void PolicyManager::QuitApplication() { engine::Runtime::get().system().quit(); }

void PolicyManager::showView() {
  PolicyView* policyView = view.get();
  if (!policyView) {
    engine::log::write("PolicyManager", "'" + node().path() + "' has no view to show");
    return;
  }
  PolicyViewStyle style;
  if (styles.empty()) {
    engine::log::write("PolicyManager", "'" + node().path() + "' has no styles; the window shows without its pictures");
  } else {
    // The first style is the fallback when none has the wanted typeStyle; with duplicates, the
    // first match wins.
    style = styles.front();
    for (const PolicyViewStyle& candidate : styles)
      if (candidate.typeStyle == typeStyle) {
        style = candidate;
        break;
      }
  }
  policyView->Init(viewOrientation, style, urlLink, textSource.get());
  // The view may outlive this component, so the callback holds a Ref and does nothing once the
  // component is gone.
  policyView->OnUserAcceptsPolicy = [self = engine::Ref<PolicyManager>(this)] {
    if (self) self->AcceptPolicy();
  };
}

void PolicyManager::Update() {
  if (engine::Runtime::get().input().keyUp(engine::Key::Back)) QuitApplication();
}

void PolicyManager::reflect(engine::TypeBuilder<PolicyManager>& t) {
  t.field("textSource", &PolicyManager::textSource)
      .field("view", &PolicyManager::view)
      .field("viewOrientation", &PolicyManager::viewOrientation)
      .field("urlLink", &PolicyManager::urlLink)
      .field("typeStyle", &PolicyManager::typeStyle)
      .field("showOnIos", &PolicyManager::showOnIos)
      .field("styles", &PolicyManager::styles);
}

}  // namespace PolicyPopup
