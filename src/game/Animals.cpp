#include "game/Animals.h"

#include "engine/Node.h"
#include "engine/Runtime.h"

void callObj::reflect(engine::TypeBuilder<callObj>& t) {
  t.field("obj", &callObj::obj).field("peredBucket", &callObj::peredBucket);
}

void animalCall::reflect(engine::TypeBuilder<animalCall>& t) {
  t.field("AnimalObjects", &animalCall::AnimalObjects)
      .field("DilinkList", &animalCall::DilinkList)
      .field("startTrack", &animalCall::startTrack)
      .field("bg", &animalCall::bg);
}

void Animals::Awake() {
  if (Instance) {
    node().destroy();
    return;
  }
  Instance = this;
  engine::Runtime::get().scenes().markPersistent(node());
}

void Animals::reflect(engine::TypeBuilder<Animals>& t) { t.field("This_List", &Animals::This_List); }
