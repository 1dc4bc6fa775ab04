#pragma once
// The runtime: owns the subsystems and runs the frame loop in this fixed order:
//   posted results (main-thread queue) -> ad services' frame -> input dispatch (Back, pointers)
//   -> start pending components -> Update (tree order) -> HTTP poll -> frame tasks -> tweens
//   -> render -> end-of-frame tasks -> destroy queue -> scene load -> preferences
// The platform gathers events into input() before each runFrame().
// Every call into a component (hooks, pointer events, button bindings, tasks, tweens) is
// guarded: an exception is logged naming the component and its node, and the frame goes on.
// One Runtime is current at a time (Runtime::get()); the game's singletons rely on that.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/AdConsentGate.h"
#include "engine/Ads.h"
#include "engine/Audio.h"
#include "engine/EventSystem.h"
#include "engine/Http.h"
#include "engine/ImageCodec.h"
#include "engine/Input.h"
#include "engine/Java.h"
#include "engine/MainThread.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Random.h"
#include "engine/Reflect.h"
#include "engine/Render.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "engine/Tween.h"

namespace engine {

struct RuntimeConfig {
  std::string assetDir;       ///< the packaged asset folder
  std::string dataDir;        ///< persistent data; "" keeps preferences in memory
  bool dataReadOnly = false;  ///< the data folder cannot be written: read, never saved
  Vec2 screenSize{540, 960};  ///< pixels
  std::uint64_t seed = 0x5eed;
  std::string language = "English";  ///< used when no SystemServices is given
  Color clearColor{0, 0, 0, 1};
  /// The preference that holds 1 once a grown-up has agreed to the privacy policy: until it
  /// does, no ad service is started or asked anything (engine/AdConsentGate.h). "" asks none.
  std::string adConsentKey;
};

/// Platform pieces; any may be null (headless tests): then sound is silent, nothing is drawn.
struct RuntimeServices {
  SystemServices* system = nullptr;
  AudioMixer* mixer = nullptr;
  TextureFactory* textures = nullptr;
  TextRenderer* text = nullptr;
  RenderDevice* render = nullptr;
  AdServices* ads = nullptr;     ///< null: a network that never fills
  ImageCodec* images = nullptr;  ///< PNG files of pictures the game writes or reads
  JavaBridge* java = nullptr;    ///< Android classes and the host activity
  HttpClient* http = nullptr;    ///< polled once per frame, before the frame tasks
};

class Runtime {
 public:
  Runtime(RuntimeConfig config, RuntimeServices services = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The current runtime; aborts with a log line if there is none.
  static Runtime& get();
  static Runtime* current();

  /// Runs one frame. `realDeltaSeconds` is the wall-clock (or fixed) frame time.
  void runFrame(float realDeltaSeconds);

  // --- time ------------------------------------------------------------------------------
  float deltaTime() const { return deltaTime_; }  ///< scaled, seconds
  float unscaledDeltaTime() const { return unscaledDelta_; }
  double time() const { return time_; }  ///< scaled game time since start
  float timeScale = 1;
  long long frameCount() const { return frame_; }

  // --- screen ----------------------------------------------------------------------------
  Vec2 screenSize() const { return screen_; }
  void setScreenSize(Vec2 pixels);
  /// The part of the screen the game's canvases are laid out in, in pixels: the screen less
  /// what the platform draws over its edges (a shown banner).
  Rect safeArea() const;
  /// The main camera covers the whole screen: viewport = pixels / screen size.
  Vec3 screenToViewport(Vec3 screenPoint) const;
  /// Reads RGBA pixels of the last rendered frame (origin bottom-left, rows top to bottom).
  bool readScreenPixels(Rect pixelRect, std::vector<std::uint8_t>& rgba);

  // --- subsystems ------------------------------------------------------------------------
  SceneManager& scenes() { return *scenes_; }
  const SceneManager& scenes() const { return *scenes_; }
  TaskScheduler& tasks() { return tasks_; }
  TweenService& tweens() { return tweens_; }
  Preferences& prefs() { return prefs_; }
  Resources& resources() { return resources_; }
  Input& input() { return input_; }
  EventSystem& eventSystem() { return events_; }
  Random& random() { return random_; }
  TypeRegistry& types() { return TypeRegistry::global(); }
  SystemServices& system() { return *system_; }
  /// The platform's ad services behind the consent gate.
  AdServices& ads() { return *ads_; }
  /// Where other threads post their results; drained at the start of every frame. Shared,
  /// so a poster may hold it past the runtime's end (late jobs are then dropped).
  const std::shared_ptr<MainThreadQueue>& mainThread() const { return mainThread_; }
  AudioMixer* mixer() const { return services_.mixer; }
  TextRenderer* textRenderer() const { return services_.text; }
  TextureFactory* textures() const { return services_.textures; }
  ImageCodec* images() const { return services_.images; }
  /// Nullptr on a host without the Java bridge.
  JavaBridge* java() const { return services_.java; }
  /// Nullptr on a host without HTTP.
  HttpClient* http() const { return services_.http; }
  const RuntimeConfig& config() const { return config_; }

  /// Runs `reset` as this runtime ends, after its scenes: for state that the game keeps in a
  /// static but that belongs to one run (what it holds may point into this runtime's objects).
  void atEnd(std::function<void()> reset) { endHooks_.push_back(std::move(reset)); }

  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }
  /// True while runFrame() runs: the scene tree is being walked and must not be freed.
  bool isInFrame() const { return inFrame_; }

  // --- log ---------------------------------------------------------------------------------
  /// Writes "subsystem: message" the first time this runtime meets `key`, nothing after, so
  /// a fault met on every frame or every squirt shows once. A new runtime starts afresh.
  /// Returns true when it wrote.
  bool logOnce(std::string_view key, std::string_view subsystem, std::string_view message);

  // --- lifecycle internals (Node, Component) --------------------------------------------
  void queueStart(Component& component);
  void queueDestroy(Node& node);
  /// Runs the start phase now (also called by runFrame).
  void startPending();
  /// Destroys queued nodes now (also called by runFrame).
  void flushDestroyQueue();

 private:
  void updateTree(Node& node);
  void render();

  RuntimeConfig config_;
  RuntimeServices services_;
  std::unique_ptr<SystemServices> ownedSystem_;
  SystemServices* system_ = nullptr;
  std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
  std::unique_ptr<AdServices> ownedAds_;  // when the platform gives none
  std::unique_ptr<AdConsentGate> ads_;
  Runtime* previous_ = nullptr;

  Resources resources_;
  Preferences prefs_;
  Random random_;
  Input input_;
  EventSystem events_;
  TaskScheduler tasks_;
  TweenService tweens_;
  std::unique_ptr<SceneManager> scenes_;
  DrawList drawList_;

  std::unordered_set<std::string> loggedOnce_;
  std::vector<std::function<void()>> endHooks_;
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<Node>> destroyQueue_;
  float deltaTime_ = 0, unscaledDelta_ = 0;
  double time_ = 0;
  long long frame_ = 0;
  bool drawnOnce_ = false;
  Vec2 screen_;
  bool quit_ = false;
  bool inFrame_ = false;
};

/// Builds the draw list of the loaded scenes: the world-space sprites through the main camera
/// of a screen of `screenPixels`, then every shown canvas over them, in drawing order.
void buildDrawList(SceneManager& scenes, Vec2 screenPixels, TextRenderer* text, DrawList& out);

}  // namespace engine
