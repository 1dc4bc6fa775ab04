/*
 * Turns the drag events relayed by the touch button into a stretch of the node's y scale and, once
 * per pull, a call to Manager::AddScore at the spray node's position. The start of a drag stores
 * its point, and each move measures from there, not from the move before. countScore carries the
 * state of the pull: 0 until the threshold is passed, above 1 once it has squirted.
 */
#include "game/DugController.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/Manager.h"

void DugController::Start() {
  rect = &node();
  const engine::Vec3 s = node().localScale();
  scale = {s.x, s.y};
  dugMoverHandler* relay = touchButton.get();
  if (!relay) {
    engine::log::write("DugController", "teat '" + node().path() + "' has no touchButton; it cannot be pulled");
    return;
  }
  relay->start_drag.subscribe(this, &DugController::TouchButton_start_drag);
  relay->moving_drag.subscribe(this, &DugController::TouchButton_move_drag);
  relay->end_drag.subscribe(this, &DugController::TouchButtonOnEndDrag);
}

void DugController::TouchButton_start_drag() {
  if (touchButton) OnBeginDrag(touchButton->bDrag);
}

void DugController::TouchButton_move_drag() {
  if (touchButton) SetDraggedPosition(touchButton->inDrag);
}

void DugController::TouchButtonOnEndDrag() {
  if (touchButton) OnEndDrag(touchButton->eDrag);
}

void DugController::OnBeginDrag(const engine::PointerEventData& eventData) {
  startPos = eventData.position;
  countScore = 0;
  SetDraggedPosition(eventData);
}

void DugController::OnDrag(const engine::PointerEventData& data) { SetDraggedPosition(data); }

void DugController::OnEndDrag(const engine::PointerEventData&) {
  node().setLocalScale({scale.x, scale.y, 0});
  countScore = 0;
}

void DugController::SetDraggedPosition(const engine::PointerEventData& data) {
  movePos = data.position;
  const engine::Vec2 d = movePos - startPos;
  const float v = engine::Runtime::get().screenToViewport({d.x, d.y, 0}).y;
  // Above the starting point nothing changes: the stretch of the last event stays until the
  // pointer comes down again or the drag ends.
  if (v > 0) return;
  float m = v;
  // The limit is positive while m is otherwise zero or negative; both uses below take the absolute
  // value, so the sign does not matter.
  if (std::fabs(v) > stretchLimit) m = stretchLimit;
  // With debuf at 5, a pull of 0.06 of the screen height adds 0.3 to the y scale, and the limit of
  // 0.1 caps the addition at 0.5.
  node().setLocalScale({scale.x, scale.y + std::fabs(m * static_cast<float>(debuf)), 0});
  if (std::fabs(m) > squirtThreshold) ++countScore;
  if (countScore == 1) {
    // Moves past 1 at once: an event back under the threshold does not count up, so it would find
    // the 1 again and squirt a second time.
    countScore = 2;
    Manager* manager = Manager::GetInstance();
    engine::Node* spray = spreyobj.get();
    if (!manager || !spray) {
      const std::string teat = node().path();
      // The key contains the teat's path, so each teat gets its own report.
      engine::Runtime::get().logOnce("DugController: no squirt " + teat, "DugController",
                                     "teat '" + teat + "' squirted without a Manager or spreyobj");
      return;
    }
    manager->AddScore(spray->worldPosition());
  }
}

void DugController::reflect(engine::TypeBuilder<DugController>& t) {
  t.field("touchButton", &DugController::touchButton)
      .field("startPos", &DugController::startPos)
      .field("movePos", &DugController::movePos)
      .field("rect", &DugController::rect)
      .field("scale", &DugController::scale)
      .field("countScore", &DugController::countScore)
      .field("debuf", &DugController::debuf)
      .field("spreyobj", &DugController::spreyobj);
}
