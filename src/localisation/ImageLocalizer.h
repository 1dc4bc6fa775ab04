#pragma once
// Swaps the image on its node for its Russian variant on Russian devices, before its first frame.
#include <memory>

#include "engine/Component.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

class ImageLocalizer : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> russian;
  void Start() override;
  static void reflect(engine::TypeBuilder<ImageLocalizer>& t);
};
