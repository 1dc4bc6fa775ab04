#pragma once
// The reward at the full bucket, on the share menu: a jingle, a burst of confetti, light rays
// turning behind the card and the card bouncing. The share picture is captured at the end of
// the frame the menu is asked for, so in that frame the card stands finished and still, and
// the show starts in the next one; confetti and rays stay behind the card, out of the picture.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Task.h"

class ShareReward : public engine::Component {
 public:
  engine::Ref<engine::Node> card;
  engine::Ref<engine::Node> rays;
  /// Confetti pieces are made under this node (behind the card).
  engine::Ref<engine::Node> confetti;
  /// Effect clip of the sound controller, played once each time the menu comes up.
  std::string jingle = "jingle";
  int confettiPieces = 48;
  float confettiSeconds = 3.2f;
  /// The rays turn in steps of this many degrees (their rim a few pixels each), so that the
  /// frames between two steps leave them, and all under them, as they are. 0: smooth.
  float raysStepDegrees = 1.0f;

  /// Seconds since the show started; negative while the card waits for its capture.
  float showTime() const { return showTime_; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  static void reflect(engine::TypeBuilder<ShareReward>& t);

 private:
  struct Piece {
    engine::Ref<engine::Node> node;
    engine::Vec2 position, velocity;
    float spin = 0;
  };
  /// The menu is asked for: the finished card until this frame has been captured, then the show.
  void onShown();
  engine::Task showAfterCapture();
  void startShow();
  void makeConfetti();

  float showTime_ = -1;
  bool celebrated_ = false;  // the jingle, once per time the menu comes up
  std::vector<Piece> pieces_;
};
