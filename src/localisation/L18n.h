#pragma once
// Fills the text label on its node from the built-in table, once, before its first frame.
#include <string>

#include "engine/Component.h"
#include "engine/Reflect.h"

class L18n : public engine::Component {
 public:
  std::string key;
  void Start() override;
  static void reflect(engine::TypeBuilder<L18n>& t);
};
