/*
 * Rebuilds the label from the manager's time each frame; without a label or a manager the text
 * stays as it was.
 */
#include "share/textScoreOnShare.h"

#include "game/Manager.h"

void textScoreOnShare::Update() {
  const Manager* manager = Manager::GetInstance();
  if (thisText && manager) thisText->text = "My time " + manager->time;
}

void textScoreOnShare::reflect(engine::TypeBuilder<textScoreOnShare>& t) {
  t.field("getText", &textScoreOnShare::getText).field("thisText", &textScoreOnShare::thisText);
}
