// moolark: opens a window and plays; the same binary runs headless for tests and demos.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/Replay.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/desktop/TestAdNetwork.h"
#include "platform/sdl/SdlPlatform.h"
#include "game/Animals.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"

namespace {

constexpr int kExitBadInput = 2;

int failInput(const std::string& line) {
  std::fprintf(stderr, "moolark: %s\n", line.c_str());
  return kExitBadInput;
}

bool readBuildList(const std::string& assetDir, std::vector<std::string>& out, std::string* error) {
  const std::string path = assetDir + "/scenes/build.json";
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open the scene build list";
    return false;
  }
  try {
    const auto j = nlohmann::json::parse(in);
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
      throw std::runtime_error("expected {\"scenes\": [\"scenes/x.json\", ...]}");
    for (const auto& s : j["scenes"]) {
      if (!s.is_string()) throw std::runtime_error("every entry of \"scenes\" is a file name");
      out.push_back(s.get<std::string>());
    }
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto parsed = app::parseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) {
    std::fprintf(stderr, "moolark: %s\n%s", error.c_str(), app::usageText());
    return kExitBadInput;
  }
  const app::Options& opt = *parsed;
  if (opt.help) {
    std::fputs(app::usageText(), stdout);
    return 0;
  }
  if (!opt.logFile.empty() && !engine::log::openFile(opt.logFile))
    return failInput(opt.logFile + ": cannot write the log file");

  const std::string assetDir = opt.assetDir.empty() ? std::string(MOOLARK_ASSET_DIR) : opt.assetDir;
  std::vector<std::string> buildList;
  if (!readBuildList(assetDir, buildList, &error)) return failInput(error);

  // Declared before the runtime: the runtime uses its services until it is destroyed.
  std::unique_ptr<platform::TestAdNetwork> ads;
  if (opt.adsMode != "off") {
    platform::TestAdSettings adSettings;
    const std::string settingsFile = assetDir + "/settings/ads.json";
    // An asset folder without ad settings (a designer's copy) runs on the defaults.
    if (!std::filesystem::exists(settingsFile))
      engine::log::write("App", settingsFile + ": no ad settings; the test ad network runs on its defaults");
    else if (!platform::loadTestAdSettings(settingsFile, adSettings, &error))
      return failInput(error);
    platform::TestAdMode mode = platform::TestAdMode::Fill;
    platform::parseTestAdMode(opt.adsMode, mode);  // the options checked the name
    ads = std::make_unique<platform::TestAdNetwork>(mode, adSettings);
  }
  platform::SdlPlatform platform;
  platform::PlatformOptions platformOptions;
  platformOptions.headless = opt.headless;
  platformOptions.width = opt.width;
  platformOptions.height = opt.height;
  platformOptions.assetDir = assetDir;
  platformOptions.dataDir = opt.dataDir;
  platformOptions.language = opt.language;
  platformOptions.audioOut = opt.audioOutFile;
  if (!platform.open(platformOptions, &error)) {
    std::fprintf(stderr, "moolark: %s\n", error.c_str());
    return 1;
  }

  engine::RuntimeConfig config;
  config.assetDir = assetDir;
  config.dataDir = platform.system()->dataDir();
  config.screenSize = {static_cast<float>(opt.width), static_cast<float>(opt.height)};
  config.seed = opt.seed;
  if (!opt.language.empty()) config.language = opt.language;
  engine::RuntimeServices services = platform.services();
  services.ads = ads.get();
  engine::Runtime runtime(config, services);
  platform.attach(runtime);
  registerGameTypes(engine::TypeRegistry::global());

  runtime.scenes().setBuildList(buildList);
  if (!runtime.scenes().validateAll(&error)) return failInput(error);
  if (opt.scene >= runtime.scenes().sceneCount())
    return failInput("--scene: no scene " + std::to_string(opt.scene) + " (the build list has " +
                     std::to_string(runtime.scenes().sceneCount()) + ")");

  app::Replay replay;
  if (!opt.replayFile.empty() && !replay.load(opt.replayFile, &error)) return failInput(error);
  app::Recorder recorder;
  if (!opt.recordFile.empty() && !recorder.open(opt.recordFile, &error)) return failInput(error);

  if (opt.animal) GlobalStats::GlobalObserver::numeric_value = *opt.animal;
  if (!runtime.scenes().loadSceneNow(opt.scene, &error)) return failInput(error);
  // The catalogue is known once its scene has loaded: a number outside it is a usage error.
  if (opt.animal && Animals::Instance && *opt.animal > static_cast<int>(Animals::Instance->This_List.size()))
    return failInput("--animal: no animal " + std::to_string(*opt.animal) + " (the catalogue has " +
                     std::to_string(Animals::Instance->This_List.size()) + ")");

  auto takeScreenshots = [&](long long frame) {
    for (const auto& shot : opt.screenshots)
      if (shot.frame == frame && !platform.saveScreenshot(shot.file, &error)) engine::log::write("App", error);
  };
  if (opt.headless) {
    const float fixedDt = opt.fixedDt.value_or(1.0f / 60.0f);
    // Headless without --frames: run until the replay is over, or one frame.
    const long long lastFrame = opt.frames.value_or(std::max<long long>(1, replay.lastFrame() + 1));
    for (long long frame = 1; frame <= lastFrame && !runtime.quitRequested(); ++frame) {
      replay.feed(frame, runtime.input());
      recorder.record(frame, runtime.input());
      runtime.runFrame(fixedDt);
      takeScreenshots(frame);
    }
  } else {
    using Clock = std::chrono::steady_clock;
    // A frame longer than this (a stall, a debugger) is played as this much game time.
    constexpr float kMaxFrameSeconds = 0.1f;
    constexpr auto kMinFrame = std::chrono::microseconds(1000000 / 120);
    auto last = Clock::now();
    long long frame = 0;
    while (!runtime.quitRequested() && (!opt.frames || frame < *opt.frames)) {
      if (!platform.pollEvents(runtime)) break;
      if (platform.isPaused()) {
        platform.waitWhilePaused(runtime);
        last = Clock::now();  // the time away is not game time
        continue;
      }
      ++frame;
      replay.feed(frame, runtime.input());
      recorder.record(frame, runtime.input());
      const auto now = Clock::now();
      const float realDt = std::min(std::chrono::duration<float>(now - last).count(), kMaxFrameSeconds);
      last = now;
      runtime.runFrame(opt.fixedDt.value_or(realDt));
      takeScreenshots(frame);
      // The renderer waits for vsync; without it, do not spin faster than 120 frames a second.
      const auto spent = Clock::now() - now;
      if (spent < kMinFrame) std::this_thread::sleep_for(kMinFrame - spent);
    }
  }

  if (!opt.dumpTreeFile.empty()) {
    std::ofstream out(opt.dumpTreeFile, std::ios::trunc);
    if (!out) return failInput(opt.dumpTreeFile + ": cannot write the tree dump");
    out << engine::dumpTree(runtime).dump(1) << '\n';
  }
  return 0;
}
