#pragma once
// The music licence popup: shown by a button bound to Initialized in the scene data, closed
// by either of its two buttons. Each popup claims Instance when it is created.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class licens_popup : public engine::Component {
 public:
  static inline engine::Ref<licens_popup> Instance;
  engine::Ref<engine::Node> body_object;
  engine::Ref<engine::Button> Close_button;
  engine::Ref<engine::Button> Close_button2;

  void Awake() override;
  /// Plays "click" and shows the popup.
  void Initialized();

  static void reflect(engine::TypeBuilder<licens_popup>& t);

 private:
  void close();
};
