#pragma once
// The global XML text source: the first shown one in the loaded scenes, or, when there is
// none, one made on demand on a node "Auto_DLocalizationManager" that reads "Localization".
#include "engine/Object.h"
#include "localisation/DTextSource.h"

namespace DTools {

class DLocalizationManager : public DTextSource {
 public:
  /// Absent until first asked for, and again once its node is destroyed.
  static inline engine::Ref<DLocalizationManager> instance;

  /// The global source. A found one loads on its first request; a made one loads at once.
  /// The made node belongs to the active scene and goes with it.
  static DLocalizationManager* Instance();

  static void reflect(engine::TypeBuilder<DLocalizationManager>& t) { reflectFields(t); }
};

}  // namespace DTools
