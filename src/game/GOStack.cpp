#include "game/GOStack.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

GOStack::GOStack(engine::Node* parent_, engine::Node* templateNode, int size)
    : parent(parent_), template_(templateNode) {
  for (int i = 0; i < size; ++i) {
    engine::Node* clone = makeClone();
    if (!clone) break;
    clone->setActive(false);
  }
}

engine::Node* GOStack::makeClone() {
  engine::Node* tmpl = template_.get();
  if (!tmpl) {
    engine::log::write("GOStack", "the template is gone; no clone made");
    return nullptr;
  }
  // A parentless clone sits at the template's world position and rotation with the
  // template's local scale; it keeps that world placement when put under the parent.
  auto copy = tmpl->clone();
  copy->layout().rotation = tmpl->worldRotation();
  const engine::Vec3 world = tmpl->worldPosition();
  const bool shown = copy->activeSelf();
  copy->setActive(false);  // no hooks run before the clone has its place
  engine::Node* node = nullptr;
  if (engine::Node* p = parent.get()) {
    node = p->addChild(std::move(copy), true);
  } else if (engine::Scene* scene = tmpl->scene() ? tmpl->scene() : engine::Runtime::get().scenes().activeScene()) {
    node = scene->addRoot(std::move(copy));  // no parent: a root of the template's scene
  } else {
    engine::log::write("GOStack", "no parent and no scene for a clone of '" + tmpl->path() + "'");
    return nullptr;
  }
  node->setWorldPosition(world);
  node->setActive(shown);
  objects.push_back(node);
  return node;
}

void GOStack::Reset() {
  for (auto& o : objects)
    if (o) o->setActive(false);
}

engine::Node* GOStack::Get() {
  for (auto& o : objects)
    if (o && !o->activeSelf()) return o.get();
  return makeClone();
}
