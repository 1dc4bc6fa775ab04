/*
 * Press and release both start from the teat's stored rest scale, not its current one, so repeated
 * presses do not add up; with the default factors a rest scale of 1 by 1 shows as 1.1 by 0.9.
 */
#include "game/TeatPress.h"

#include "engine/Node.h"
#include "sound/SoundController.h"

void TeatPress::OnPointerDown(engine::PointerEventData&) {
  if (DugController* t = teat.get()) t->node().setLocalScale({t->scale.x * squash.x, t->scale.y * squash.y, 0});
  if (SoundController* s = SoundController::Instance.get()) s->Play(sound, false);
}

void TeatPress::OnPointerUp(engine::PointerEventData&) {
  if (DugController* t = teat.get()) t->node().setLocalScale({t->scale.x, t->scale.y, 0});
}

void TeatPress::reflect(engine::TypeBuilder<TeatPress>& t) {
  t.field("teat", &TeatPress::teat).field("sound", &TeatPress::sound).field("squash", &TeatPress::squash);
}
