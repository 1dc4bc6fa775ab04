#pragma once
// An opened tile's moment: when its padlock goes (a finished video opened it), the tile plays
// a sound, bounces, the open padlock springs up and fades and a ring of sparkles flies out.
// Only the look and the sound: the tile stays as the video left it, nothing starts and no text
// shows. A tile already open when the scene comes does not cheer. On the tile's node, beside
// its Selector; the sparkles are made here, over the tile's other children.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

class UnlockCheer : public engine::Component {
 public:
  /// An effect clip of the sound controller.
  std::string sound = "unlock";
  /// The open padlock, hidden until the cheer (a child of the tile, where the padlock was).
  engine::Ref<engine::Node> openLock;
  std::shared_ptr<engine::Sprite> sparkle;
  int sparkles = 8;  ///< at most 32
  float seconds = 0.9f;

  /// Whether the cheer is on.
  bool isCheering() const { return left_ > 0; }

  void Start() override;
  void Update() override;
  static void reflect(engine::TypeBuilder<UnlockCheer>& t);

 private:
  void cheer();
  /// The cheer at `t` from 0 to 1; 1 puts everything back.
  void pose(float t);

  std::vector<engine::Ref<engine::Node>> stars_;
  engine::Vec2 lockAt_{};
  bool watching_ = false, wasLocked_ = false;
  float left_ = 0;
};
