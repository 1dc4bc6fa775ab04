#pragma once
// A marker that nodes of the scene data may carry; it has no fields and does nothing.
#include "engine/Component.h"
#include "engine/Reflect.h"

class bgChanger : public engine::Component {
 public:
  static void reflect(engine::TypeBuilder<bgChanger>&) {}
};
