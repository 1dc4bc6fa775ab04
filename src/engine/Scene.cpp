/*
 * Keeps the node trees of the running game in two scenes: the active one, which a load replaces,
 * and a persistent one that lives as long as the manager. A load by index reads the file and
 * builds the whole tree first, and only then frees the old scene and wakes the new roots, so a bad
 * file leaves the old scene in place. Index loads asked for while the tree is walked or replaced
 * wait in pending_ until applyPendingLoad(). Lookups go through the active scene, then the
 * persistent one.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/Ui.h"

namespace engine {

Scene::~Scene() { clear(); }

Node* Scene::addRoot(std::unique_ptr<Node> node) {
  if (!node) return nullptr;
  if (node->parent_ || node->scene_) {
    log::write("Scene", "addRoot of a node that already has a place '" + node->path() + "'");
    return nullptr;
  }
  Node* n = node.get();
  n->scene_ = this;
  roots_.push_back(std::move(node));
  // The node is already in roots_ with its scene set, so hooks can find it. If a hook adds another
  // root and the vector grows, n still points at the same heap node.
  if (n->activeSelf()) Lifecycle::enableTree(*n);
  return n;
}

// Hands ownership back without running any hook; null when the node is not a root of this scene.
std::unique_ptr<Node> Scene::detachRoot(Node& node) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == &node; });
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  owned->scene_ = nullptr;
  return owned;
}

Node* Scene::find(std::string_view name) const {
  for (auto& r : roots_)
    if (Node* n = r->find(name)) return n;
  return nullptr;
}

// "Canvas/gameMenu" splits at 6 into the root name "Canvas" and the rest "gameMenu". When roots
// share a name, the next one is tried if the rest is not found under the first.
Node* Scene::findPath(std::string_view path) const {
  const auto slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r.get();
    if (Node* n = r->findPath(path.substr(slash + 1))) return n;
  }
  return nullptr;
}

void Scene::clear() {
  // Hooks first, while every node of the scene still exists, then free.
  for (std::size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i]->activeSelf()) Lifecycle::disableTree(*roots_[i]);
  // A second pass, so every shown root has been disabled before the first destroy hook runs. Both
  // passes go by index and read the size again each step, because a hook that adds a root may move
  // the vector's storage.
  for (std::size_t i = 0; i < roots_.size(); ++i) Lifecycle::destroyHooks(*roots_[i]);
  // Moved out first: while the nodes are being freed, roots_ is already empty and no root points
  // back at this scene.
  auto doomed = std::move(roots_);
  roots_.clear();
  for (auto& r : doomed) r->scene_ = nullptr;
  doomed.clear();
}

// --- scene manager ----------------------------------------------------------------------

SceneManager::SceneManager(Runtime& runtime)
    : runtime_(runtime), persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {}

// The order is spelled out because members die in reverse order of declaration, which would free
// the persistent scene first. This way hooks of the active scene still find the persistent nodes.
SceneManager::~SceneManager() {
  active_.reset();
  persistent_.reset();
}

void SceneManager::setBuildList(std::vector<std::string> files) { files_ = std::move(files); }

bool SceneManager::validateAll(std::string* error) {
  for (int i = 0; i < sceneCount(); ++i)
    if (!validate(i, error)) return false;
  return true;
}

bool SceneManager::validate(int index, std::string* error) {
  if (index < 0 || index >= sceneCount()) {
    if (error) *error = "no scene with build index " + std::to_string(index);
    return false;
  }
  // Checking that every resource exists needs no decoding: a resource set without texture
  // factory or mixer only reads file headers, so start-up does not pay for every scene's art.
  Resources probe(runtime_.resources().assetDir(), nullptr, nullptr);
  const std::string& f = files_[index];
  try {
    const auto doc = readSceneFile(runtime_.resources().assetDir() + "/" + f);
    // The result is dropped at once. Its roots never pass through addRoot(), which is what wakes
    // components.
    buildScene(doc, f, probe, runtime_.types());
  } catch (const SceneError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

void SceneManager::loadScene(int index) {
  if (index < 0 || index >= sceneCount()) {
    log::write("Scene", "no scene with build index " + std::to_string(index));
    return;
  }
  pending_ = index;
}

bool SceneManager::install(const nlohmann::json& doc, const std::string& fileName, std::string name, int index,
                           std::string* error) {
  try {
    BuiltScene built = buildScene(doc, fileName, runtime_.resources(), runtime_.types());
    // Set only after the build has succeeded. Hooks of the dying and the waking nodes run below,
    // and isBusy() makes a load they ask for wait or be refused instead of replacing the scene
    // under them.
    installing_ = true;
    active_.reset();  // the old scene's nodes go first, so new singletons can claim
    runtime_.eventSystem().reset();
    active_ = std::make_unique<Scene>(std::move(name), index);
    // Roots join and wake one at a time, so hooks of the first root run before the later roots can
    // be found in the scene.
    for (auto& root : built.roots) active_->addRoot(std::move(root));
    installing_ = false;
    ++loadCount_;
    return true;
  } catch (const SceneError& e) {
    if (error) *error = e.what();
    else log::write("Scene", e.what());  // a caller that asks for the error reports it
    return false;
  }
}

bool SceneManager::isBusy() const { return installing_ || runtime_.isInFrame(); }

bool SceneManager::loadSceneNow(int index, std::string* error) {
  if (index < 0 || index >= sceneCount()) {
    const std::string msg = "no scene with build index " + std::to_string(index);
    log::write("Scene", msg);
    if (error) *error = msg;
    return false;
  }
  if (isBusy()) {
    log::write("Scene", "loadSceneNow(" + std::to_string(index) + ") during a frame: the scene loads after the frame");
    // A later failure to read or build the file is reported by applyPendingLoad(), not through
    // this call's error.
    pending_ = index;
    return true;
  }
  return loadNow(index, error);
}

bool SceneManager::loadNow(int index, std::string* error) {
  const std::string& file = files_[index];
  // "scenes/game.json" becomes "game.json", then "game". Without a slash, npos + 1 wraps to 0 and
  // the whole name is kept.
  std::string name = file.substr(file.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  nlohmann::json doc;
  try {
    doc = readSceneFile(runtime_.resources().assetDir() + "/" + file);
  } catch (const SceneError& e) {
    if (error) *error = e.what();
    else log::write("Scene", e.what());  // a caller that asks for the error reports it
    return false;
  }
  return install(doc, file, name, index, error);
}

bool SceneManager::loadSceneFromJson(const nlohmann::json& doc, const std::string& fileName, std::string* error) {
  if (isBusy()) {
    const std::string msg = "loading '" + fileName + "' refused during a frame";
    log::write("Scene", msg);
    if (error) *error = msg;
    return false;
  }
  // The index is one past the build list: with three files (0 to 2) this scene gets 3, so it
  // matches none of them.
  return install(doc, fileName, fileName, sceneCount(), error);
}

bool SceneManager::applyPendingLoad(std::string* error) {
  if (pending_ < 0) return true;
  // Cleared before the load, so a request made by a hook of the new scene is kept for the next
  // call, and a failed load is not tried again.
  const int index = std::exchange(pending_, -1);
  return loadNow(index, error);
}

int SceneManager::activeSceneIndex() const { return active_ ? active_->buildIndex() : -1; }

std::vector<Scene*> SceneManager::loadedScenes() const {
  std::vector<Scene*> out;
  if (active_) out.push_back(active_.get());
  out.push_back(persistent_.get());
  return out;
}

std::vector<Canvas*> SceneManager::canvasesInDrawOrder() const {
  std::vector<Canvas*> out;
  for (Scene* s : loadedScenes())
    for (auto& root : s->roots())
      if (auto* canvas = root->getComponent<Canvas>()) out.push_back(canvas);
  // sortingOrder decides across both scenes, and ties keep the order of collection: active
  // canvases 0 and 5 with a persistent 0 give active 0, persistent 0, active 5.
  std::stable_sort(out.begin(), out.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void SceneManager::markPersistent(Node& node) {
  Scene* from = node.scene();
  if (!from) {
    log::write("Scene", "cannot keep '" + node.path() + "' across scenes: it is in no loaded scene");
    return;
  }
  if (from == persistent_.get() && !node.parent()) return;
  // Only this node leaves its parent, as a root at the same world placement; then the root
  // moves without hooks: it stays shown and awake, only its owner changes.
  if (node.parent()) node.setParent(nullptr, /*keepWorld=*/true);
  if (from == persistent_.get()) return;
  auto owned = from->detachRoot(node);
  // Not done through addRoot(), which would enable the tree a second time.
  owned->scene_ = persistent_.get();
  persistent_->roots_.push_back(std::move(owned));
}

// A hidden node ends the search of its branch, so a shown child below a hidden parent is not
// found.
static Node* findShown(Node& n, std::string_view name) {
  if (!n.activeSelf()) return nullptr;
  if (n.name() == name) return &n;
  for (auto& c : n.children())
    if (Node* f = findShown(*c, name)) return f;
  return nullptr;
}

Node* SceneManager::findActive(std::string_view name) const {
  for (Scene* s : loadedScenes())
    for (auto& r : s->roots())
      if (Node* n = findShown(*r, name)) return n;
  return nullptr;
}

}  // namespace engine
