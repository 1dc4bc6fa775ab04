/*
 * Links a component to the runtime's task list and to the type registry. Starting a task or
 * claiming an instance needs a runtime; stopping and querying tasks also work with none, as during
 * late destruction.
 */
#include "engine/Component.h"

#include "engine/Node.h"
#include "engine/Reflect.h"
#include "engine/Runtime.h"

namespace engine {

Component::~Component() {
  if (Runtime* rt = Runtime::current()) rt->tasks().stopAll(*this);
}

// The typeid of `*this` is the derived class's, so one base method serves every registered type.
const TypeInfo* Component::typeInfo() const { return TypeRegistry::global().find(typeid(*this)); }

const std::string& Component::typeName() const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string none;
  const TypeInfo* info = typeInfo();
  return info ? info->name : none;
}

std::string Component::displayName() const {
  const std::string& type = typeName();
  return type.empty() ? "(unregistered component)" : type;
}

bool detail::claimOrDestroy(Component& self, bool heldByAnother) {
  if (heldByAnother) {
    // The whole node goes, with its other components, not just `self`.
    self.node().destroy();
    return false;
  }
  Runtime::get().scenes().markPersistent(self.node());
  return true;
}

TaskHandle Component::startTask(Task task) { return Runtime::get().tasks().start(*this, std::move(task)); }

void Component::stopTask(TaskHandle task) {
  if (Runtime* rt = Runtime::current()) rt->tasks().stop(*this, task);
}

bool Component::isTaskRunning(TaskHandle task) const {
  Runtime* rt = Runtime::current();
  return rt && rt->tasks().isRunning(task);
}

void Component::stopAllTasks() {
  if (Runtime* rt = Runtime::current()) rt->tasks().stopAll(*this);
}

int Component::runningTaskCount() const {
  Runtime* rt = Runtime::current();
  return rt ? rt->tasks().count(*this) : 0;
}

}  // namespace engine
