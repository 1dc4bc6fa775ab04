#pragma once
// Shows the chosen animal's picture on the share menu, once, when the menu first shows.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Ui.h"

class share_change_image : public engine::Component {
 public:
  engine::Ref<engine::Image> share_image;
  std::vector<std::shared_ptr<engine::Sprite>> sp_list;  ///< one per animal, catalogue order

  void Start() override;
  static void reflect(engine::TypeBuilder<share_change_image>& t);
};
