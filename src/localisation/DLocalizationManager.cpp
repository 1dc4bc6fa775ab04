/*
 * Instance() tries the cheapest answer first: the remembered source, then a search through the
 * loaded scenes, and only then a new node. Whatever it finds or makes is remembered for the next
 * call.
 */
#include "localisation/DLocalizationManager.h"

#include <memory>

#include "engine/Node.h"
#include "engine/Runtime.h"

namespace DTools {
namespace {

// Depth first, a node before its children. A hidden node, or one about to be destroyed, rules out
// its whole subtree, even children that are active themselves.
DLocalizationManager* findShown(engine::Node& node) {
  if (!node.activeSelf() || node.isDestroyQueued()) return nullptr;
  if (auto* manager = node.getComponent<DLocalizationManager>()) return manager;
  for (const auto& child : node.children())
    if (auto* manager = findShown(*child)) return manager;
  return nullptr;
}

}  // namespace

DLocalizationManager* DLocalizationManager::Instance() {
  if (instance) return instance.get();
  engine::SceneManager& scenes = engine::Runtime::get().scenes();
  for (engine::Scene* scene : scenes.loadedScenes())
    for (const auto& root : scene->roots())
      if (auto* found = findShown(*root)) {
        instance = found;
        return found;
      }
  auto node = std::make_unique<engine::Node>("Auto_DLocalizationManager");
  auto* created = node->addComponent<DLocalizationManager>();
  // The fields are set before Init, which loads with them.
  created->resource = "Localization";
  created->runtimeLanguageDefinition = true;
  engine::Scene* scene = scenes.activeScene() ? scenes.activeScene() : &scenes.persistentScene();
  // The scene now owns the node; created still points to the component inside it.
  scene->addRoot(std::move(node));
  // Remembered before Init, so a request for the source during loading gets this one and does not
  // make a second.
  instance = created;
  created->Init(false);
  return created;
}

}  // namespace DTools
