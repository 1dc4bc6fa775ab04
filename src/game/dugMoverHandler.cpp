/*
 * Each handler stores a copy of its data before raising its event: the events carry no arguments,
 * so a listener that wants the pointer data has to read the matching field.
 */
#include "game/dugMoverHandler.h"

void dugMoverHandler::OnBeginDrag(engine::PointerEventData& eventData) {
  bDrag = eventData;
  if (!start_drag.empty()) start_drag.raise();
}

void dugMoverHandler::OnDrag(engine::PointerEventData& eventData) {
  inDrag = eventData;
  if (!moving_drag.empty()) moving_drag.raise();
}

void dugMoverHandler::OnEndDrag(engine::PointerEventData& eventData) {
  eDrag = eventData;
  if (!end_drag.empty()) end_drag.raise();
}
