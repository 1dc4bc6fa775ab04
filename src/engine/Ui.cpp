/*
 * Carries the behaviour of the UI components: scaling a root canvas to the screen, clamping an
 * image's fill, running button clicks and fitting nodes to an aspect ratio. A pointer click enters
 * at Button::OnPointerClick(), passes the interactable checks, goes through click() and an
 * optional gate, and ends in invoke(), which runs the bound operations and then the listeners. The
 * reflect() functions describe the fields to the type system, and registerEngineTypes() adds the
 * components to a registry.
 */
#include "engine/Ui.h"

#include <algorithm>
#include <cmath>

#include "engine/Guard.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/SpriteRenderer.h"

namespace engine {

// --- Canvas -----------------------------------------------------------------------------

void Canvas::fitScreen(Vec2 screen, Rect safe) {
  if (node().parent()) return;  // a nested canvas is laid out like any node
  // Keeps zero out of the divisions and logarithms below; the previous scale and layout then stay
  // in force.
  if (screen.x < 1 || screen.y < 1 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return;
  const float rw = screen.x / referenceResolution.x, rh = screen.y / referenceResolution.y;
  switch (screenMatchMode) {
    // For a 1920x1080 screen and a 1080x1920 reference the ratios are about 1.78 and 0.56. Expand
    // takes 0.56, so the whole reference fits; Shrink takes 1.78, so the reference covers the
    // screen.
    case ScreenMatchMode::Expand: scaleFactor_ = std::min(rw, rh); break;
    case ScreenMatchMode::Shrink: scaleFactor_ = std::max(rw, rh); break;
    case ScreenMatchMode::MatchWidthOrHeight:
      // Blending logarithms treats doubling and halving as equal and opposite: ratios of 2 and 0.5
      // at a match of 0.5 give a scale of 1, where a plain average would give 1.25.
      scaleFactor_ = std::exp2(lerp(std::log2(rw), std::log2(rh), std::clamp(matchWidthOrHeight, 0.0f, 1.0f)));
      break;
  }
  if (!fitSafeArea || safe.w < 1 || safe.h < 1) safe = {0, 0, screen.x, screen.y};
  RectTransform& l = node().layout();
  l.anchorMin = l.anchorMax = {0, 0};
  l.pivot = {0.5f, 0.5f};
  l.anchoredPosition = {safe.x + safe.w * 0.5f, safe.y + safe.h * 0.5f};
  // The size is in canvas units: 1080 pixels at a scale of 0.5 become 2160 units, which localScale
  // brings back to 1080 pixels.
  l.sizeDelta = Vec2{safe.w, safe.h} * (1.0f / scaleFactor_);
  l.localScale = {scaleFactor_, scaleFactor_, 1};
  l.rotation = 0;
}

void Canvas::Awake() {
  // Lay out before any Awake/Start below reads positions.
  if (Runtime* rt = Runtime::current()) fitScreen(rt->screenSize(), rt->safeArea());
}

void Canvas::reflect(TypeBuilder<Canvas>& t) {
  t.field("referenceResolution", &Canvas::referenceResolution)
      .field("screenMatchMode", &Canvas::screenMatchMode)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("fitSafeArea", &Canvas::fitSafeArea);
}

// --- Image ------------------------------------------------------------------------------

void Image::setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::reflect(TypeBuilder<Image>& t) {
  // `fillAmount` is registered with its getter and setter rather than as a field, so that a value
  // set through reflection is clamped to 0 to 1 as well.
  t.field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("raycastTarget", &Image::raycastTarget)
      .field("imageType", &Image::type)  // "type" already names the component in scene data
      .field("fillMethod", &Image::fillMethod)
      .field("fillOrigin", &Image::fillOrigin)
      .field("fillClockwise", &Image::fillClockwise)
      .property("fillAmount", &Image::fillAmount, &Image::setFillAmount)
      .field("preserveAspect", &Image::preserveAspect)
      .field("sliceBorder", &Image::sliceBorder);
}

// --- Button -----------------------------------------------------------------------------

void ButtonBinding::reflect(TypeBuilder<ButtonBinding>& t) {
  // The component and method are plain strings that Button::invoke() looks up on each click, so
  // renaming either one breaks a binding without a compile error.
  t.field("target", &ButtonBinding::target)
      .field("component", &ButtonBinding::component)
      .field("method", &ButtonBinding::method)
      .field("arg", &ButtonBinding::arg);
}

// Returns the id that removeListener() takes. Listeners run in the order they were added.
int Button::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Button::removeListener(int id) {
  std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void Button::click() {
  if (ClickGate* g = gate.get()) {
    // The request holds a Ref instead of a bare `this`, and checks it when it runs, because the
    // button may be gone by then.
    g->request([self = Ref<Button>(this)] {
      if (Button* b = self.get()) b->invoke();
    });
    return;
  }
  invoke();
}

void Button::invoke() {
  // Bound operations and listeners can destroy this button. The Ref is tested after each call,
  // before any member is touched again.
  Ref<Button> self(this);
  const auto bindings = onClick;  // a bound operation may load a scene or change the list
  for (const auto& b : bindings) {
    Node* target = b.target.get();
    if (!target) {
      log::write("Button", "'" + node().path() + "' click target is gone");
      continue;
    }
    Component* comp = nullptr;
    // The first component with the bound type name is used, even if the node has several of that
    // type.
    for (auto& c : target->components())
      if (c->typeName() == b.component) {
        comp = c.get();
        break;
      }
    const OpInfo* op = comp ? comp->typeInfo()->op(b.method) : nullptr;
    if (!op) {
      log::write("Button",
                 "'" + node().path() + "' has no " + b.component + "." + b.method + " on '" + target->path() + "'");
      continue;
    }
    // One failing binding leaves the others to run.
    guardHook(*comp, b.method, [&] { op->invoke(comp, b.arg); });
    if (!self) return;
  }
  // Copied after the bindings have run, so a listener added by a binding still takes part in this
  // click, while one added by a listener waits for the next.
  const auto listeners = listeners_;
  for (auto& l : listeners) {
    guardHook(*this, "onClick listener", l.second);
    if (!self) return;
  }
}

// Walks from the node up to the root; a single non-interactable group on the way is enough to
// block the click.
static bool groupsInteractable(const Node& n) {
  for (const Node* p = &n; p; p = p->parent())
    if (auto* g = p->getComponent<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

// The interactable checks sit here, not in click(), so code that calls click() directly bypasses
// them.
void Button::OnPointerClick(PointerEventData&) {
  if (interactable && groupsInteractable(node())) click();
}

void Button::OnPointerDown(PointerEventData&) {
  // The pressed_ test stops a second press from storing the already scaled size as the rest scale,
  // which would leave the button at the wrong size after release.
  if (!interactable || pressed_ || pressedScale == 1.0f) return;
  pressed_ = true;
  restScale_ = node().localScale();
  node().setLocalScale({restScale_.x * pressedScale, restScale_.y * pressedScale, restScale_.z});
}

void Button::OnPointerUp(PointerEventData&) {
  // Tests pressed_ and not `interactable`, so a button disabled while held down still returns to
  // its rest scale.
  if (!pressed_) return;
  pressed_ = false;
  node().setLocalScale(restScale_);
}

void Button::reflect(TypeBuilder<Button>& t) {
  t.field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .field("pressedScale", &Button::pressedScale)
      .field("gate", &Button::gate);
}

void CanvasGroup::reflect(TypeBuilder<CanvasGroup>& t) {
  t.field("alpha", &CanvasGroup::alpha)
      .field("interactable", &CanvasGroup::interactable)
      .field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

// --- AspectRatioFitter ------------------------------------------------------------------

void AspectRatioFitter::fit() {
  // Written as a negated comparison so that a NaN ratio is turned away along with zero and
  // negative ones.
  if (aspectMode == AspectMode::None || !(aspectRatio > 0)) return;
  RectTransform& l = node().layout();
  const Vec2 size = node().size();
  switch (aspectMode) {
    case AspectMode::WidthControlsHeight: node().setSize({size.x, size.x / aspectRatio}); return;
    case AspectMode::HeightControlsWidth: node().setSize({size.y * aspectRatio, size.y}); return;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      const Node* parent = node().parent();
      if (!parent) return;
      const Vec2 p = parent->size();
      if (p.x <= 0 || p.y <= 0) return;
      // Wider than the ratio: fitting is bound by the height, enveloping by the width.
      const bool wider = p.x / p.y > aspectRatio;
      // For a 400x100 parent and a ratio of 2, `wider` is true: FitInParent goes by height and
      // gives 200x100, EnvelopeParent goes by width and gives 400x200.
      const bool byHeight = (aspectMode == AspectMode::FitInParent) == wider;
      const Vec2 target = byHeight ? Vec2{p.y * aspectRatio, p.y} : Vec2{p.x, p.x / aspectRatio};
      l.anchorMin = {0, 0};
      l.anchorMax = {1, 1};
      l.anchoredPosition = {};
      // With the anchors on the parent's corners the size is stored as a difference from the
      // parent's: 200x100 inside 400x100 is {-200, 0}.
      l.sizeDelta = target - p;
      return;
    }
    case AspectMode::None: return;
  }
}

void AspectRatioFitter::reflect(TypeBuilder<AspectRatioFitter>& t) {
  t.field("aspectMode", &AspectRatioFitter::aspectMode).field("aspectRatio", &AspectRatioFitter::aspectRatio);
}

void registerEngineTypes(TypeRegistry& r) {
  r.addComponent<Canvas>("Canvas");
  r.addComponent<Image>("Image");
  r.addComponent<Text>("Text");
  r.addComponent<Button>("Button");
  r.addComponent<CanvasGroup>("CanvasGroup");
  r.addComponent<AspectRatioFitter>("AspectRatioFitter");
  r.addComponent<AudioSource>("AudioSource");
  r.addComponent<SpriteRenderer>("SpriteRenderer");
}

}  // namespace engine
