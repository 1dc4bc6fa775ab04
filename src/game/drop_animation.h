#pragma once
// The main menu's way out: the dots fly from their parent's origin to their end positions
// while shrinking, the menu's buttons stop responding, and when the last dot arrives the
// scene change is counted and the choose scene loads.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class drop_animation : public engine::Component {
 public:
  static constexpr float endScale = 0.8f;
  static constexpr int chooseSceneIndex = 2;

  static inline engine::Ref<drop_animation> Instance;
  std::vector<engine::Ref<engine::Node>> rect_dot_list;
  std::vector<engine::Ref<engine::Button>> disIterectible_list;
  /// Entry i is dot i's local end position.
  std::vector<engine::Vec3> end_vector_point_value;
  float time_tweening = 0.6f;  ///< seconds of every tween

  void Awake() override;
  void Start() override;
  void Start_droping();

  static void reflect(engine::TypeBuilder<drop_animation>& t);

 private:
  void arrived();
};
