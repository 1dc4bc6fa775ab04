#pragma once
// A pool of clones of one template node. A clone is free while its own active flag is off;
// whoever takes one shows it, and hides it to give it back. The pool only grows.
#include <vector>

#include "engine/Object.h"

namespace engine {
class Node;
}

class GOStack {
 public:
  /// Makes `size` hidden clones of `template_` under `parent` (which may be empty).
  GOStack(engine::Node* parent, engine::Node* template_, int size);

  /// Hides every clone; running tweens are left alone.
  void Reset();
  /// The first hidden clone, still hidden; a new clone when every one is shown.
  engine::Node* Get();

  engine::Ref<engine::Node> parent;
  engine::Ref<engine::Node> template_;  // "template" is a C++ keyword
  std::vector<engine::Ref<engine::Node>> objects;

 private:
  engine::Node* makeClone();
};
