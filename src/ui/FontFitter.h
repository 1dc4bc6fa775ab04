#pragma once
// Sets its node's text label's font size to the height of the node's rect, in layout units,
// once: in the first frame in which that height is at least 1. SetSize() fits again.
#include "engine/Component.h"
#include "engine/Reflect.h"

class FontFitter : public engine::Component {
 public:
  /// The rect height last applied; while 0 the component tries every frame. Scene data that
  /// sets it switches the automatic fitting off.
  int height = 0;

  void Update() override;
  /// Fits the font now to the rect's height, truncated toward zero; a height under 1 is
  /// stored but not applied.
  void SetSize();

  static void reflect(engine::TypeBuilder<FontFitter>& t);

 private:
  bool reportedMissingLabel_ = false;
};
