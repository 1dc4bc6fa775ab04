#pragma once
// A way back: its node's button, or the Back key, loads the scene Index and counts the scene
// change. One per scene, or one Back key press would load twice.
#include "engine/Component.h"
#include "engine/Reflect.h"

class BackHandler : public engine::Component {
 public:
  int Index = 0;  ///< the scene to load

  void Start() override;
  void Update() override;

  static void reflect(engine::TypeBuilder<BackHandler>& t);

 private:
  void Back();
};
