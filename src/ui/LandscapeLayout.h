#pragma once
// Second layouts for nodes, used while a node's parent is wider than it is tall: a landscape
// screen puts side by side what a portrait one stacks (the share card and its button). Each
// node's own rect from the scene data is its portrait layout. The component sits on a shown
// ancestor, so the nodes it lays out may be hidden (a dialog is in place before it shows):
//   { "type": "LandscapeLayout", "rects": [
//       { "node": "Canvas/gameMenu/share_/card", "pos": [-280, 0], "size": [860, 800] } ] }
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

/// The landscape rect of one node; anchors and pivot default to the parent's centre.
struct LandscapeRect {
  engine::Ref<engine::Node> node;
  engine::Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
  engine::Vec2 pos{}, size{100, 100};  ///< anchored position and size delta, parent units
  static void reflect(engine::TypeBuilder<LandscapeRect>& t);
};

class LandscapeLayout : public engine::Component {
 public:
  std::vector<LandscapeRect> rects;

  /// Puts on each node the layout that matches its parent's shape, now; also when this
  /// component wakes and every frame, so that the nodes follow a turned or resized screen.
  void fit();

  void Awake() override;
  void Update() override { fit(); }
  static void reflect(engine::TypeBuilder<LandscapeLayout>& t);

 private:
  struct Applied {
    engine::RectTransform portrait;  // the node's rect from the scene data
    bool landscape = false;
  };
  std::vector<Applied> applied_;
};
