// CPU time of one frame of the game scene during play: two teats pulled by two fingers, splashes
// falling, fill and fall tweens running. Headless, on the platform's real services (textures,
// text, mixer in loopback); the frame's draw list is built and handed to a device that presents
// nothing. A second case draws it with the software renderer as well, for comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

class NullDevice final : public engine::RenderDevice {
 public:
  engine::Vec2 outputSize() const override { return {540, 960}; }
  void draw(const engine::DrawList& list, engine::Color) override { benchmark::DoNotOptimize(list.vertices.data()); }
  bool readPixels(engine::Rect, std::vector<std::uint8_t>&) override { return false; }
};

void newGame(engine::Runtime& runtime) {
  Manager& manager = *Manager::GetInstance();
  for (auto* node : {manager.bucketFull.get(), manager.butcketIconFull.get()})
    if (auto* image = node ? node->getComponent<engine::Image>() : nullptr) runtime.tweens().kill(*image, true);
  manager.SetChoose();
  if (auto* share = MainController::GetInstance()->shareMenu.get()) share->setActive(false);
}

void runGameFrames(benchmark::State& state, bool rasterise) {
  engine::log::setStderrEnabled(false);
  platform::SdlPlatform sdl;
  platform::PlatformOptions options;
  options.headless = true;
  options.assetDir = MOOLARK_ASSET_DIR;
  options.dataDir = (std::filesystem::temp_directory_path() / ("moolark-bench-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(options.dataDir);
  std::string error;
  if (!sdl.open(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  NullDevice device;
  engine::RuntimeConfig config;
  config.assetDir = MOOLARK_ASSET_DIR;
  config.screenSize = {540, 960};
  engine::RuntimeServices services = sdl.services();
  if (!rasterise) services.render = &device;
  engine::Runtime runtime(config, services);
  sdl.attach(runtime);
  engine::registerEngineTypes(engine::TypeRegistry::global());
  registerGameTypes(engine::TypeRegistry::global());
  runtime.scenes().setBuildList({"scenes/policy.json", "scenes/menu.json", "scenes/choose.json", "scenes/game.json"});
  GlobalStats::GlobalObserver::numeric_value = 1;
  if (!runtime.scenes().loadSceneNow(3, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  runtime.runFrame(1.0f / 60);

  // The cow's first two teats at 540x960; each finger pulls down over four frames, then lifts.
  const float xs[2] = {210, 250};
  const float ys[5] = {345, 330, 305, 290, 290};
  using T = engine::PointerInput::Type;
  long long frame = 0;
  auto feed = [&] {
    const int phase = static_cast<int>(frame % 6);
    for (int finger = 0; finger < 2; ++finger) {
      if (phase == 0) runtime.input().pointer({T::Down, finger, {xs[finger], ys[0]}});
      else if (phase < 4) runtime.input().pointer({T::Move, finger, {xs[finger], ys[phase]}});
      else if (phase == 4) runtime.input().pointer({T::Up, finger, {xs[finger], ys[4]}});
    }
    ++frame;
  };
  for (int i = 0; i < 119; ++i) {  // into steady play: splashes falling, tweens running
    feed();
    runtime.runFrame(1.0f / 60);
  }
  for (auto _ : state) {
    feed();
    runtime.runFrame(1.0f / 60);
    // A new game before the bucket is full (46 squirts, 138 frames here): the share menu
    // would cover the teats and stop the clock. The fill tweens end first, as the reset
    // leaves running tweens alone.
    if (frame % 120 == 0) newGame(runtime);
  }
  state.counters["squirts/frame"] =
      benchmark::Counter(static_cast<double>(Manager::GetInstance()->milks.size()) / static_cast<double>(frame));
}

void BM_GameFrameWhilePulling(benchmark::State& state) { runGameFrames(state, false); }
void BM_GameFrameWhilePullingSoftwareDrawn(benchmark::State& state) { runGameFrames(state, true); }

}  // namespace

BENCHMARK(BM_GameFrameWhilePulling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameWhilePullingSoftwareDrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
