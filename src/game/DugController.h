#pragma once
// A teat: stretches while pulled down and squirts once per pull, on the first drag event more
// than 3% of the screen height below the start of the drag.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "game/dugMoverHandler.h"

class DugController : public engine::Component {
 public:
  static constexpr float stretchLimit = 0.1f;      ///< viewport units (fraction of screen height)
  static constexpr float squirtThreshold = 0.03f;  ///< viewport units

  engine::Ref<dugMoverHandler> touchButton;
  engine::Vec2 startPos{0, 0};
  engine::Vec2 movePos{0, 0};
  engine::Ref<engine::Node> rect;
  engine::Vec2 scale{1, 1};
  int countScore = 0;
  int debuf = 5;
  engine::Ref<engine::Node> spreyobj;

  void Start() override;

  void TouchButton_start_drag();
  void TouchButton_move_drag();
  void TouchButtonOnEndDrag();

  void OnBeginDrag(const engine::PointerEventData& eventData);
  void OnDrag(const engine::PointerEventData& data);
  void OnEndDrag(const engine::PointerEventData& eventData);
  void SetDraggedPosition(const engine::PointerEventData& data);

  static void reflect(engine::TypeBuilder<DugController>& t);
};
