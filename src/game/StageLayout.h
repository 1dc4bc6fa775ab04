#pragma once
// The game screen's stage: fits the chosen animal and the pail to the screen's shape, in the
// frame the shape changes (a turn, a resize, the banner coming or going).
//
// The animal stands where its templates' anchors put it and keeps its size where there is
// room. Where the height under the top bar is short it comes down first (the legs may go behind
// the pail and the bottom edge, the head never under the bar), then shrinks; it never leaves the
// sides. The pail stands under the teats and widens until every teat's drop falls into its
// mouth; the teats hang over it. A teat's touch area keeps at least `touchDp` a side: where
// shrunk teats stand closer than that, the areas tile the row, each over its own teat.
//
// On the node the animal is cloned under (`MainController.gameMenu`). Sizes are layout scales
// (`RectTransform::layoutScale`), so a breath, a squash or a pull, which own the local scales,
// go on as before.
#include <array>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

class StageLayout : public engine::Component {
 public:
  engine::Ref<engine::Node> pail;
  /// The top bar's plaques: the stage ends under the lowest of their lower edges.
  std::vector<engine::Ref<engine::Node>> ceiling;
  /// Units kept free under the ceiling, for a breath and a nod.
  float headroom = 24;
  /// A teat's touch area, least side, and the gap between tiled areas (units).
  float touchDp = 48.5f;
  float touchGap = 4;
  /// The smallest the animal gets on a very short screen (0.05 to 1).
  float minScale = 0.4f;
  /// The pail's mouth in its art, as fractions of its rect: the rim's inner edge either side of
  /// the middle, and the height above the bottom that a drip point keeps.
  float mouthHalfWidth = 0.41f;
  float dripHeight = 0.83f;
  /// The part of a splash's width that its drop fills.
  float dropWidth = 0.82f;

  /// Lays the stage out for the current screen, now. Update calls it when the shape changes.
  void fit();
  /// The animal's scale of the last fit (1 before one).
  float animalScale() const { return scale_; }

  void Update() override;
  static void reflect(engine::TypeBuilder<StageLayout>& t);

 private:
  struct Actor {
    engine::Ref<engine::Node> node;
    engine::RectTransform placed;  // as the scene data placed it, relative to the stage origin
    engine::Ref<engine::Node> touch;
    engine::RectTransform touchPlaced;
  };
  /// The chosen animal's clones on this node, remembered as placed when first seen.
  bool findActors();

  std::vector<Actor> actors_;
  engine::RectTransform pailPlaced_;
  bool pailKnown_ = false;
  float scale_ = 1;
  std::array<float, 7> fittedFor_{};  // what the last fit was made for
};
