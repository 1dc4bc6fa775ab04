// moolark: opens a window and plays; the same binary runs headless for tests and demos.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/Replay.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#if __has_include("game/GameTypes.h")
#include "game/Animals.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"
#define MOOLARK_HAS_GAME 1
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kExitBadInput = 2;

int failInput(const std::string& line) {
  std::fprintf(stderr, "moolark: %s\n", line.c_str());
  return kExitBadInput;
}

/// The per-user data folder: $XDG_DATA_HOME/moolark or ~/.local/share/moolark.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/moolark";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/moolark";
  return ".moolark";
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

  std::string dataDir = opt.dataDir.empty() ? defaultDataDir() : opt.dataDir;
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (!fs::is_directory(dataDir)) return failInput(dataDir + ": cannot create the data folder");

  if (!opt.headless) return failInput("no window support in this build yet; use --headless");

  engine::RuntimeConfig config;
  config.assetDir = assetDir;
  config.dataDir = dataDir;
  config.screenSize = {static_cast<float>(opt.width), static_cast<float>(opt.height)};
  config.seed = opt.seed;
  if (!opt.language.empty()) config.language = opt.language;
  engine::Runtime runtime(config, {});
#ifdef MOOLARK_HAS_GAME
  registerGameTypes(engine::TypeRegistry::global());
#endif

  runtime.scenes().setBuildList(buildList);
  if (!runtime.scenes().validateAll(&error)) return failInput(error);
  if (opt.scene >= runtime.scenes().sceneCount())
    return failInput("--scene: no scene " + std::to_string(opt.scene) + " (the build list has " +
                     std::to_string(runtime.scenes().sceneCount()) + ")");

  app::Replay replay;
  if (!opt.replayFile.empty() && !replay.load(opt.replayFile, &error)) return failInput(error);
  app::Recorder recorder;
  if (!opt.recordFile.empty() && !recorder.open(opt.recordFile, &error)) return failInput(error);

#ifdef MOOLARK_HAS_GAME
  if (opt.animal) GlobalStats::GlobalObserver::numeric_value = *opt.animal;
#endif
  if (!runtime.scenes().loadSceneNow(opt.scene, &error)) return failInput(error);
#ifdef MOOLARK_HAS_GAME
  // The catalogue is known once its scene has loaded: a number outside it is a usage error.
  if (opt.animal && Animals::Instance && *opt.animal > static_cast<int>(Animals::Instance->This_List.size()))
    return failInput("--animal: no animal " + std::to_string(*opt.animal) + " (the catalogue has " +
                     std::to_string(Animals::Instance->This_List.size()) + ")");
#endif

  const float fixedDt = opt.fixedDt.value_or(1.0f / 60.0f);
  // Headless without --frames: run until the replay is over, or one frame.
  const long long lastFrame = opt.frames.value_or(std::max<long long>(1, replay.lastFrame() + 1));
  for (long long frame = 1; frame <= lastFrame && !runtime.quitRequested(); ++frame) {
    replay.feed(frame, runtime.input());
    recorder.record(frame, runtime.input());
    runtime.runFrame(fixedDt);
    for (const auto& shot : opt.screenshots)
      if (shot.frame == frame) engine::log::write("App", "screenshots need the renderer; '" + shot.file + "' not written");
  }

  if (!opt.dumpTreeFile.empty()) {
    std::ofstream out(opt.dumpTreeFile, std::ios::trunc);
    if (!out) return failInput(opt.dumpTreeFile + ": cannot write the tree dump");
    out << engine::dumpTree(runtime).dump(1) << '\n';
  }
  return 0;
}
