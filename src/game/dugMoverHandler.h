#pragma once
// Drag relay on a teat's touch area: keeps the latest event data of each kind and re-raises
// begin-drag, drag and end-drag as parameterless events.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Reflect.h"

class dugMoverHandler : public engine::Component,
                        public engine::BeginDragHandler,
                        public engine::DragHandler,
                        public engine::EndDragHandler {
 public:
  engine::Event start_drag;
  engine::Event moving_drag;
  engine::Event end_drag;
  engine::PointerEventData bDrag;
  engine::PointerEventData inDrag;
  engine::PointerEventData eDrag;

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;

  static void reflect(engine::TypeBuilder<dugMoverHandler>&) {}
};
