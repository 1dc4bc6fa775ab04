/*
 * Builds the services one game runs on and advances it a frame at a time. runFrame takes
 * main-thread work and input first, then starts and updates components, resumes tasks, moves
 * tweens and draws; only after that does it destroy nodes and apply a scene load. queueStart and
 * queueDestroy merely queue, and the queues are emptied at fixed points of the frame. Constructing
 * a Runtime makes it the current one and destroying it restores the one before, so nested runtimes
 * must end in reverse order of creation.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Component.h"
#include "engine/Guard.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"

namespace engine {

namespace {
Runtime* gCurrent = nullptr;

/// Headless stand-in: a fixed language, a data folder from the config, quit flag.
class NullSystem final : public SystemServices {
 public:
  NullSystem(Runtime& rt, std::string language, std::string dataDir)
      : rt_(rt), language_(std::move(language)), dataDir_(std::move(dataDir)) {}
  std::string deviceLanguage() const override { return language_; }
  void openUrl(const std::string& url) override { log::write("System", "open URL '" + url + "'"); }
  void quit() override { rt_.requestQuit(); }
  void setKeepScreenAwake(bool) override {}
  void requestCameraPermission() override { log::write("System", "camera permission requested"); }
  std::string dataDir() const override { return dataDir_; }

 private:
  Runtime& rt_;
  std::string language_, dataDir_;
};
}  // namespace

// Later initialisers read config_, because config has already been moved from. An empty data
// folder gives an empty preferences path, which keeps them in memory.
Runtime::Runtime(RuntimeConfig config, RuntimeServices services)
    : config_(std::move(config)),
      services_(services),
      resources_(config_.assetDir, services.textures, services.mixer, services.images),
      prefs_(config_.dataDir.empty() ? std::string() : config_.dataDir + "/prefs.json"),
      random_(config_.seed),
      screen_(config_.screenSize) {
  previous_ = gCurrent;
  gCurrent = this;
  if (services_.system) {
    system_ = services_.system;
  } else {
    ownedSystem_ = std::make_unique<NullSystem>(*this, config_.language, config_.dataDir);
    system_ = ownedSystem_.get();
  }
  if (!services_.ads) ownedAds_ = makeNullAdServices(mainThread_);
  registerEngineTypes(TypeRegistry::global());
  prefs_.setReadOnly(config_.dataReadOnly);
  prefs_.load();
  // After the preferences, which hold the consent the gate waits for.
  ads_ = std::make_unique<AdConsentGate>(services_.ads ? *services_.ads : *ownedAds_, prefs_, config_.adConsentKey,
                                         mainThread_);
  scenes_ = std::make_unique<SceneManager>(*this);
}

Runtime::~Runtime() {
  scenes_.reset();  // every destroy hook runs while this runtime is still current
  // Runs from the back of the list, and before the flush, so preferences a hook changes are still
  // saved.
  for (auto hook = endHooks_.rbegin(); hook != endHooks_.rend(); ++hook) (*hook)();
  prefs_.flush();
  gCurrent = previous_;
}

Runtime* Runtime::current() { return gCurrent; }

Runtime& Runtime::get() {
  if (!gCurrent) {
    log::write("Runtime", "no runtime is current");
    std::abort();
  }
  return *gCurrent;
}

// A size below one pixel is ignored and the old one kept, since screenToViewport divides by both
// sides.
void Runtime::setScreenSize(Vec2 pixels) {
  if (pixels.x < 1 || pixels.y < 1) return;
  screen_ = pixels;
}

// Negative insets count as zero, and oversized ones give an empty area, not a negative one. On a
// 1080 x 1920 screen with bottom 100 and top 60 the result is {0, 100, 1080, 1760}.
Rect Runtime::safeArea() const {
  const Insets in = ads_->screenInsets(screen_);
  const float left = std::clamp(in.left, 0.0f, screen_.x), bottom = std::clamp(in.bottom, 0.0f, screen_.y);
  return {left, bottom, std::max(0.0f, screen_.x - left - std::max(0.0f, in.right)),
          std::max(0.0f, screen_.y - bottom - std::max(0.0f, in.top))};
}

Vec3 Runtime::screenToViewport(Vec3 p) const { return {p.x / screen_.x, p.y / screen_.y, p.z}; }

bool Runtime::readScreenPixels(Rect pixelRect, std::vector<std::uint8_t>& rgba) {
  if (!services_.render) return false;
  return services_.render->readPixels(pixelRect, rgba);
}

// Only the key decides: a later call with the same key returns false and its message is dropped,
// even if the text differs.
bool Runtime::logOnce(std::string_view key, std::string_view subsystem, std::string_view message) {
  if (!loggedOnce_.emplace(key).second) return false;
  log::write(subsystem, message);
  return true;
}

void Runtime::queueStart(Component& component) { startQueue_.emplace_back(&component); }

void Runtime::queueDestroy(Node& node) { destroyQueue_.emplace_back(&node); }

void Runtime::startPending() {
  // Starts may wake more components (clones made in Start); they start in this same phase.
  while (!startQueue_.empty()) {
    // Moved out first, so a Start that queues more components does not change the list being
    // walked.
    auto batch = std::move(startQueue_);
    startQueue_.clear();
    for (auto& ref : batch) {
      Component* c = ref.get();
      if (!c) continue;
      // Cleared even when the start is skipped below, so the component no longer counts as queued.
      c->startQueued_ = false;
      if (c->started_ || !c->enabledCalled_ || !c->node().activeInHierarchy()) continue;
      // Set before the call, so another queue entry for this component cannot run Start twice.
      c->started_ = true;
      guardHook(*c, "Start", [c] { c->Start(); });
    }
  }
}

void Runtime::flushDestroyQueue() {
  while (!destroyQueue_.empty()) {
    auto batch = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& ref : batch) {
      Node* n = ref.get();
      // Empty when the node has already gone since it was queued.
      if (!n) continue;
      if (Lifecycle::inWorld(*n) && n->activeInHierarchy()) Lifecycle::disableTree(*n);
      Lifecycle::destroyHooks(*n);
      if (!ref) continue;  // a hook destroyed it some other way
      if (Node* p = n->parent()) {
        auto& list = p->children_;
        for (auto it = list.begin(); it != list.end(); ++it)
          if (it->get() == n) {
            // Ownership leaves the list before the entry is erased, so the node dies at the end of
            // this scope, when the list is whole again.
            auto doomed = std::move(*it);
            list.erase(it);
            break;
          }
      } else if (Scene* s = n->scene()) {
        auto doomed = s->detachRoot(*n);
      }
    }
  }
}

void Runtime::updateTree(Node& node) {
  if (!node.active_) return;
  // Index loops without snapshots: destruction is deferred, so entries stay valid; a child
  // added during the walk is visited too and skipped until it has started.
  for (std::size_t i = 0; i < node.components_.size(); ++i) {
    Component* c = node.components_[i].get();
    if (c->started_ && c->enabledCalled_) guardHook(*c, "Update", [c] { c->Update(); });
    // An Update may switch off its own node; the remaining components and the children are then
    // skipped.
    if (!node.active_) return;
  }
  for (std::size_t i = 0; i < node.children_.size(); ++i) updateTree(*node.children_[i]);
}

void Runtime::render() {
  if (!services_.render) return;
  // The first frame's pictures start decoding before its texts are laid out.
  if (!drawnOnce_ && services_.text) {
    buildDrawList(*scenes_, screen_, nullptr, drawList_);
    services_.render->startPictures(drawList_);
  }
  drawnOnce_ = true;
  buildDrawList(*scenes_, screen_, services_.text, drawList_);
  services_.render->draw(drawList_, config_.clearColor);
}

void Runtime::runFrame(float realDeltaSeconds) {
  // Set for the phases that walk the tree; a scene load waits for applyPendingLoad below.
  inFrame_ = true;
  ++frame_;
  unscaledDelta_ = realDeltaSeconds;
  // With timeScale 0.5 and a real step of 0.02, tweens advance by 0.01 while ads and the mixer get
  // the full 0.02.
  deltaTime_ = realDeltaSeconds * timeScale;
  time_ += deltaTime_;

  mainThread_->drain();
  ads_->beginFrame(unscaledDelta_);
  const Rect safe = safeArea();
  for (Canvas* canvas : scenes_->canvasesInDrawOrder()) canvas->fitScreen(screen_, safe);

  events_.dispatchBack(input_, *scenes_);
  events_.process(input_.pointerEvents(), *scenes_);
  // Follows input, so components woken by a handler start before this frame's updates; those woken
  // during an update wait until the next frame.
  startPending();
  for (Scene* s : scenes_->loadedScenes())
    for (std::size_t i = 0; i < s->roots().size(); ++i) updateTree(*s->roots()[i]);
  if (services_.http) services_.http->poll();  // requests a task waits on finish before it looks
  tasks_.resumeFrameWaits(time_, frame_);
  tweens_.advance(deltaTime_);
  render();
  // Runs after drawing, so a task resumed here can read back the frame just drawn.
  tasks_.resumeEndOfFrame(frame_);
  flushDestroyQueue();
  inFrame_ = false;
  scenes_->applyPendingLoad();
  if (prefs_.isDirty()) prefs_.flush();
  if (services_.mixer) services_.mixer->advance(unscaledDelta_);
  input_.endFrame();
}

}  // namespace engine
