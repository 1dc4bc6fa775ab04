#pragma once
// Keeps a share-menu label at "My time " and the clock text, every frame.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class textScoreOnShare : public engine::Component {
 public:
  engine::Ref<engine::Text> getText;
  engine::Ref<engine::Text> thisText;

  void Update() override;
  static void reflect(engine::TypeBuilder<textScoreOnShare>& t);
};
