#pragma once
// The toolbox demonstration scene's own wiring: sounds played by name through the resource
// sound manager, read-outs of the swipe detector and of the sound channels, and the
// world-space row kept at the bottom centre of the screen. The Back key leaves the app.
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "ui/SwipeManager.h"

class ToolboxDemo : public engine::Component {
 public:
  engine::Ref<engine::Text> swipeText;
  engine::Ref<engine::Text> soundText;
  /// The world-space root of the road, the ground and the sky; placed at the bottom centre
  /// of the screen, scaled with its short side (540 px draws it at its own size).
  engine::Ref<engine::Node> world;

  void Update() override;

  /// Plays a name once through SoundManager.instance, starting it over if it sounds.
  void Play(std::string name);
  /// Plays a name looping; a second press stops it.
  void Loop(std::string name);

  static void reflect(engine::TypeBuilder<ToolboxDemo>& t);

 private:
  void showSwipe();
  void showSounds();
  Swipe lastSwipe_ = Swipe::None;
};
