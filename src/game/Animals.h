#pragma once
// The animal catalogue, filled by scene data. The first catalogue created serves the whole
// run; a copy arriving with a later scene destroys its own node.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

/// One node of an animal: cloned into the game screen, behind the bucket (peredBucket true)
/// or over the bucket and the splashes (false).
struct callObj {
  engine::Ref<engine::Node> obj;
  bool peredBucket = false;
  static void reflect(engine::TypeBuilder<callObj>& t);
};

/// One animal: its nodes, squirt-sound names, start-track name and background.
struct animalCall {
  std::vector<callObj> AnimalObjects;
  std::vector<std::string> DilinkList;
  std::string startTrack;
  std::shared_ptr<engine::Sprite> bg;
  static void reflect(engine::TypeBuilder<animalCall>& t);
};

class Animals : public engine::Component {
 public:
  static inline engine::Ref<Animals> Instance;

  std::vector<animalCall> This_List;

  void Awake() override;
  static void reflect(engine::TypeBuilder<Animals>& t);
};
