#pragma once
// Scenes: a build list of scene files loaded by index. A load requested during a frame takes
// effect after that frame. Nodes marked persistent move to a scene that is never unloaded.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Node.h"

namespace engine {

class Runtime;
class Canvas;

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
  /// Takes ownership; the node's components wake if it is shown.
  Node* addRoot(std::unique_ptr<Node> node);
  std::unique_ptr<Node> detachRoot(Node& node);
  /// Depth first over the roots, hidden included.
  Node* find(std::string_view name) const;
  /// A '/'-separated path from a root ("Canvas/gameMenu").
  Node* findPath(std::string_view path) const;
  /// Destroys every node now (their destroy hooks run).
  void clear();

 private:
  friend class Node;
  friend class SceneManager;
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<Node>> roots_;
};

class SceneManager {
 public:
  explicit SceneManager(Runtime& runtime);
  ~SceneManager();

  /// Scene files (paths relative to the asset folder, e.g. "scenes/game.json").
  void setBuildList(std::vector<std::string> files);
  int sceneCount() const { return static_cast<int>(files_.size()); }
  /// Reads and builds every scene of the build list once, without waking anything, so bad
  /// data is found at start-up. Returns false with "file: node 'path': field 'x': what".
  bool validateAll(std::string* error);
  /// The same for the scene at `index` alone.
  bool validate(int index, std::string* error);
  /// The index a load is pending for; -1 when none.
  int pendingLoad() const { return pending_; }

  /// Deferred: applied after the current frame. A later request in the same frame wins.
  void loadScene(int index);
  /// Immediate (start-up, tests): unloads the active scene first. Called during a frame or
  /// from a hook of a scene being loaded, it would free nodes still being walked: it then
  /// acts as loadScene() (one log line) and returns true if the index exists.
  bool loadSceneNow(int index, std::string* error = nullptr);
  /// Loads a scene from a JSON document directly (tests); it becomes the active scene.
  /// Refused (false, logged) during a frame or a load.
  bool loadSceneFromJson(const nlohmann::json& doc, const std::string& fileName, std::string* error = nullptr);
  bool hasPendingLoad() const { return pending_ >= 0; }
  /// End-of-frame phase (and start-up's hand-overs). False when the scene could not be
  /// loaded: with `error` given, what went wrong is put there instead of logged.
  bool applyPendingLoad(std::string* error = nullptr);

  int activeSceneIndex() const;
  Scene* activeScene() const { return active_.get(); }
  Scene& persistentScene() { return *persistent_; }
  /// Active scene first, then the persistent one.
  std::vector<Scene*> loadedScenes() const;
  /// The canvases on the roots of the loaded scenes in drawing order (scene order, then
  /// sortingOrder, then tree order): the last is drawn on top and is the first a ray hits.
  std::vector<Canvas*> canvasesInDrawOrder() const;
  /// Keeps `node` (with its subtree) across scene loads: it becomes a root of the persistent
  /// scene, at the same world placement. Its former parent and siblings stay where they are.
  void markPersistent(Node& node);
  /// The first shown node named `name` among the loaded scenes, or nullptr.
  Node* findActive(std::string_view name) const;
  /// Counts completed loads (the event system resets its pointers on a change).
  int loadCount() const { return loadCount_; }

 private:
  /// Builds `doc` and, only if that worked, replaces the active scene with it.
  bool install(const nlohmann::json& doc, const std::string& fileName, std::string name, int index, std::string* error);
  bool loadNow(int index, std::string* error);
  /// The scene tree is being walked (a frame) or replaced (a load): nothing may free it now.
  bool isBusy() const;

  Runtime& runtime_;
  std::vector<std::string> files_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  int pending_ = -1;
  int loadCount_ = 0;
  bool installing_ = false;
};

}  // namespace engine
