/*
 * Sends a list of dots out from their parent's origin and then changes the scene. Start logs gaps
 * in the setup and gathers the dots; Start_droping resets them, switches the buttons off and
 * starts the tweens. The end of the last dot's move calls arrived, which loads the scene.
 */
#include "game/drop_animation.h"

#include <string>

#include "ads/AdMobController.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

void drop_animation::Awake() { Instance = this; }

void drop_animation::Start() {
  if (rect_dot_list.empty())
    engine::log::write("drop_animation", "'" + node().path() + "' has no dots; play goes straight on");
  else if (end_vector_point_value.size() < rect_dot_list.size())
    engine::log::write("drop_animation", "'" + node().path() + "' has " + std::to_string(rect_dot_list.size()) +
                                             " dots but " + std::to_string(end_vector_point_value.size()) +
                                             " end positions; the rest stay at the origin");
  for (auto& dot : rect_dot_list)
    if (dot) dot->setLocalPosition({0, 0, 0});
}

void drop_animation::Start_droping() {
  for (auto& dot : rect_dot_list) {
    // An empty entry is skipped here and below; only the last entry has to exist, since its move
    // ends the sequence.
    if (!dot) continue;
    dot->setLocalPosition({0, 0, 0});
    dot->setLocalScale({1, 1, 1});
  }
  for (auto& button : disIterectible_list)
    if (button) button->interactable = false;
  // Without a dot to wait for, the menu would never be left.
  if (rect_dot_list.empty() || !rect_dot_list.back()) {
    arrived();
    return;
  }
  auto& tweens = engine::Runtime::get().tweens();
  const engine::Ref<drop_animation> self(this);
  for (std::size_t i = 0; i < rect_dot_list.size(); ++i) {
    engine::Node* dot = rect_dot_list[i].get();
    if (!dot) continue;
    // A dot without an end position of its own shrinks at the origin.
    const engine::Vec3 end = i < end_vector_point_value.size() ? end_vector_point_value[i] : engine::Vec3{};
    tweens.scale(*dot, {endScale, endScale, endScale}, time_tweening);
    auto move = tweens.localMove(*dot, end, time_tweening);
    // All tweens last time_tweening seconds, so the last dot can stand for the rest.
    if (i + 1 == rect_dot_list.size())
      move.onComplete([self] {
        // The Ref is tested because the component may be gone when the tween ends.
        if (self) self->arrived();
      });
  }
}

void drop_animation::arrived() {
  AdMobController::countSceneChange();
  engine::Runtime::get().scenes().loadScene(chooseSceneIndex);
}

void drop_animation::reflect(engine::TypeBuilder<drop_animation>& t) {
  t.field("rect_dot_list", &drop_animation::rect_dot_list)
      .field("disIterectible_list", &drop_animation::disIterectible_list)
      .field("end_vector_point_value", &drop_animation::end_vector_point_value)
      .field("time_tweening", &drop_animation::time_tweening)
      .op("Start_droping", &drop_animation::Start_droping);
}
