// One frame of the loop without a render device: 1,000 nodes, 200 components with an
// every-frame hook, 100 tweens kept running and 100 frame tasks waiting on seconds().
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

namespace {

constexpr float kFrame = 1 / 60.f;

// Stands for a game component: reads the frame time and keeps a little state.
long long updateCalls = 0;

struct Ticker : engine::Component {
  double total = 0;
  void Update() override {
    total += engine::Runtime::get().deltaTime();
    ++updateCalls;
  }
};

struct Waiter : engine::Component {
  int wakes = 0;
};

engine::Task waitInALoop(Waiter* self, float seconds) {
  for (;;) {
    co_await engine::seconds(seconds);
    ++self->wakes;
  }
}

void keepTweening(engine::TweenService& tweens, engine::Node& node, float seconds) {
  const engine::Vec3 p = node.localPosition();
  tweens.localMove(node, {p.x > 0 ? 0.0f : 100.0f, p.y, 0}, seconds).onComplete([&tweens, &node, seconds] {
    keepTweening(tweens, node, seconds);
  });
}

struct World {
  engine::Runtime rt{engine::RuntimeConfig{.assetDir = MOOLARK_ASSET_DIR, .dataDir = ""}};

  World() {
    rt.scenes().loadSceneFromJson({{"nodes", nlohmann::json::array()}}, "bench.json");
    engine::Scene& scene = *rt.scenes().activeScene();
    // 10 roots of 99 children each (1,000 nodes); the first 200 children carry a Ticker.
    int made = 0, tickers = 0, tweened = 0, waiters = 0;
    for (int r = 0; r < 10; ++r) {
      engine::Node* root = scene.addRoot(std::make_unique<engine::Node>("root" + std::to_string(r)));
      ++made;
      for (int c = 0; c < 99; ++c, ++made) {
        engine::Node* child = root->addChild(std::make_unique<engine::Node>("n" + std::to_string(made)));
        if (tickers < 200) {
          child->addComponent<Ticker>();
          ++tickers;
        } else if (tweened < 100) {
          keepTweening(rt.tweens(), *child, 0.3f + 0.01f * static_cast<float>(tweened));
          ++tweened;
        } else if (waiters < 100) {
          auto* w = child->addComponent<Waiter>();
          w->startTask(waitInALoop(w, 0.5f + 0.02f * static_cast<float>(waiters)));
          ++waiters;
        }
      }
    }
    for (int i = 0; i < 3; ++i) rt.runFrame(kFrame);  // start phase done, tweens under way
  }
};

void BM_Frame(benchmark::State& state) {
  engine::log::setStderrEnabled(false);
  World world;
  updateCalls = 0;
  for (auto _ : state) world.rt.runFrame(kFrame);
  // Checks that the frame does the work it claims to: 200 hooks per frame.
  state.counters["updatesPerFrame"] = static_cast<double>(updateCalls) / static_cast<double>(state.iterations());
  state.counters["tweens"] = world.rt.tweens().count();
  state.counters["tasks"] = world.rt.tasks().count();
  engine::log::setStderrEnabled(true);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
