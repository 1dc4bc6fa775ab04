/*
 * Names the fields through which scene data fills the catalogue, from the list of animals down to
 * their single nodes, and claims the shared Instance on Awake.
 */
#include "game/Animals.h"

void callObj::reflect(engine::TypeBuilder<callObj>& t) {
  t.field("obj", &callObj::obj).field("peredBucket", &callObj::peredBucket);
}

void animalCall::reflect(engine::TypeBuilder<animalCall>& t) {
  t.field("AnimalObjects", &animalCall::AnimalObjects)
      .field("DilinkList", &animalCall::DilinkList)
      .field("startTrack", &animalCall::startTrack)
      .field("bg", &animalCall::bg);
}

void Animals::Awake() { engine::claimLongLivedInstance(Instance, *this); }

void Animals::reflect(engine::TypeBuilder<Animals>& t) { t.field("This_List", &Animals::This_List); }
