#pragma once
// The music of a scene around the game (the main menu, the choose screen): the loop plays
// while the stored music switch is on (the one the game screen's music button sets, on until
// a player turns it off), and a scene that finds it playing lets it go on from where it is.
#include <string>

#include "engine/Component.h"
#include "engine/Reflect.h"

class SceneMusic : public engine::Component {
 public:
  /// A music clip of the sound controller.
  std::string music = "music";

  void Start() override;
  static void reflect(engine::TypeBuilder<SceneMusic>& t);
};
