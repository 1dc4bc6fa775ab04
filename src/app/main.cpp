// moolark: opens a window and plays; the same binary runs headless for tests and demos.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/Replay.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/sdl/SdlPlatform.h"
#include "game/Animals.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"
#include "ui/ParentalGate.h"

namespace {

constexpr int kExitBadInput = 2;
// A replay this long, run headless without --frames, says how long it will take.
constexpr long long kLongReplayFrames = 60 * 60 * 60;

int failInput(std::string line) {
  std::replace(line.begin(), line.end(), '\n', ' ');  // one line, whatever a path holds
  std::fprintf(stderr, "moolark: %s\n", line.c_str());
  return kExitBadInput;
}

bool readBuildList(const std::string& assetDir, std::vector<std::string>& out, std::string* error) {
  const std::string path = assetDir + "/scenes/build.json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the scene build list";
    return false;
  }
  try {
    std::stringstream text;
    text << in.rdbuf();
    const auto j = engine::parseJson(text.str());
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
      throw std::runtime_error("expected {\"scenes\": [\"scenes/x.json\", ...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (const auto original = engine::duplicateOf(it.key()); !original.empty())
        throw std::runtime_error("key '" + std::string(original) + "' appears twice");
    for (const auto& s : j["scenes"]) {
      if (!s.is_string()) throw std::runtime_error("every entry of \"scenes\" is a file name");
      out.push_back(s.get<std::string>());
    }
  } catch (const engine::JsonError& e) {
    *error = path + ": " + e.located();
    return false;
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}

// A file the run will write at some frame or at its end: refused now, before any frame runs,
// rather than found unwritable after all of them. Leaves no file behind.
bool checkWritable(const char* option, const std::string& path, std::string* error) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::string(option) + ": cannot write '" + path + "' [" + std::strerror(errno) + "]";
    return false;
  }
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return true;
}

bool checkOutputs(const app::Options& opt, std::string* error) {
  if (!opt.dumpTreeFile.empty() && !checkWritable("--dump-tree", opt.dumpTreeFile, error)) return false;
  if (!opt.recordFile.empty() && !checkWritable("--record", opt.recordFile, error)) return false;
  if (!opt.audioOutFile.empty() && !checkWritable("--audio-out", opt.audioOutFile, error)) return false;
  for (const auto& shot : opt.screenshots)
    if (!checkWritable("--screenshot", shot.file, error)) return false;
  return true;
}

int run(int argc, char** argv) {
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
  if (!checkOutputs(opt, &error)) return failInput(error);

  const std::string assetDir = opt.assetDir.empty() ? std::string(MOOLARK_ASSET_DIR) : opt.assetDir;
  std::vector<std::string> buildList;
  if (!readBuildList(assetDir, buildList, &error)) return failInput(error);

  // Declared before the runtime: the runtime uses its services until it is destroyed.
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
    return platform.dataDirRefused() ? kExitBadInput : 1;
  }

  engine::RuntimeConfig config;
  config.assetDir = assetDir;
  config.dataDir = platform.system()->dataDir();
  config.screenSize = {static_cast<float>(opt.width), static_cast<float>(opt.height)};
  config.seed = opt.seed;
  if (!opt.language.empty()) config.language = opt.language;
  engine::Runtime runtime(config, platform.services());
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

  ParentalGate::forcedOff = !opt.parentalGate;
  if (opt.animal) GlobalStats::GlobalObserver::numeric_value = *opt.animal;
  if (!runtime.scenes().loadSceneNow(opt.scene, &error)) return failInput(error);
  // A scene that hands over as it is created (the policy gate, once accepted) is never drawn:
  // the scene it asks for is there for the first frame. Bounded, in case scenes ask in a ring.
  for (int i = 0; i < runtime.scenes().sceneCount() && runtime.scenes().hasPendingLoad(); ++i)
    runtime.scenes().applyPendingLoad();
  // The catalogue is known once its scene has loaded: a number outside it is a usage error.
  if (opt.animal && Animals::Instance && *opt.animal > static_cast<int>(Animals::Instance->This_List.size()))
    return failInput("--animal: no animal " + std::to_string(*opt.animal) + " (the catalogue has " +
                     std::to_string(Animals::Instance->This_List.size()) + ")");

  // An output that could not be written fails the run (status 1) with one line naming it.
  int status = 0;
  auto takeScreenshots = [&](long long frame) {
    for (const auto& shot : opt.screenshots)
      if (shot.frame == frame && !platform.saveScreenshot(shot.file, &error)) {
        engine::log::write("App", "--screenshot: " + error);
        status = 1;
      }
  };
  if (opt.headless) {
    const float fixedDt = opt.fixedDt.value_or(1.0f / 60.0f);
    // Headless without --frames: run until the replay is over, or one frame.
    const long long lastFrame = opt.frames.value_or(std::max<long long>(1, replay.lastFrame() + 1));
    if (!opt.frames && lastFrame > kLongReplayFrames)
      engine::log::write("App", "the replay runs to frame " + std::to_string(lastFrame) + " (" +
                                    std::to_string(static_cast<long long>(lastFrame * fixedDt / 60)) +
                                    " minutes of game time); --frames N stops it sooner");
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

  if (!recorder.close(&error)) {
    engine::log::write("App", "--record: " + error);
    status = 1;
  }
  if (!opt.dumpTreeFile.empty()) {
    std::ofstream out(opt.dumpTreeFile, std::ios::trunc);
    out << engine::dumpTree(runtime).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out.close();
    if (out.fail()) {
      engine::log::write("App", "--dump-tree: cannot write '" + opt.dumpTreeFile + "'");
      status = 1;
    }
  }
  if (!platform.finishAudioOut()) status = 1;  // the writer has named the file
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The last resort: game code is guarded in the loop, so this is a fault of the program
  // itself. Unwinding still closes the platform and flushes the preferences.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    engine::log::write("App", std::string("stopped by an unexpected error [") + e.what() + "]");
  } catch (...) {
    engine::log::write("App", "stopped by an unexpected error [unknown exception]");
  }
  return 1;
}
