#include "app/Session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "game/Animals.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/desktop/TestAdNetwork.h"
#include "platform/sdl/SdlPlatform.h"
#include "policy/PolicyManager.h"
#include "ui/ParentalGate.h"

namespace app {

namespace {

constexpr int kExitBadInput = 2;
// A replay this long, run headless without --frames, says how long it will take.
constexpr long long kLongReplayFrames = 60 * 60 * 60;
// A frame longer than this (a stall, a debugger) is played as this much game time.
constexpr float kMaxFrameSeconds = 0.1f;

int failInput(std::string line) {
  std::replace(line.begin(), line.end(), '\n', ' ');  // one line, whatever a path holds
  std::fprintf(stderr, "moolark: %s\n", line.c_str());
  return kExitBadInput;
}

bool readBuildList(const std::string& assetDir, std::vector<std::string>& out, std::string* error) {
  const std::string path = assetDir + "/scenes/build.json";
  try {
    const auto j = engine::readJsonFile(path, "the scene build list");
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
      throw std::runtime_error("expected {\"scenes\": [\"scenes/x.json\", ...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (const auto original = engine::duplicateOf(it.key()); !original.empty())
        throw std::runtime_error("key '" + std::string(original) + "' appears twice");
    for (const auto& s : j["scenes"]) {
      if (!s.is_string()) throw std::runtime_error("every entry of \"scenes\" is a file name");
      out.push_back(s.get<std::string>());
    }
  } catch (const engine::JsonFileError& e) {
    *error = e.what();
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

bool checkOutputs(const Options& opt, std::string* error) {
  if (!opt.dumpTreeFile.empty() && !checkWritable("--dump-tree", opt.dumpTreeFile, error)) return false;
  if (!opt.recordFile.empty() && !checkWritable("--record", opt.recordFile, error)) return false;
  if (!opt.audioOutFile.empty() && !checkWritable("--audio-out", opt.audioOutFile, error)) return false;
  for (const auto& shot : opt.screenshots)
    if (!checkWritable("--screenshot", shot.file, error)) return false;
  return true;
}

}  // namespace

Session::Session() = default;

Session::~Session() {
  runtime_.reset();  // before the platform and the ad network whose services it uses
  platform_.reset();
  ads_.reset();
}

std::optional<int> Session::start(const Options& options, const std::string& packagedAssetDir) {
  options_ = options;
  const Options& opt = options_;
  std::string error;
  if (!opt.logFile.empty() && !engine::log::openFile(opt.logFile, &error)) return failInput("--log: " + error);
  if (!checkOutputs(opt, &error)) return failInput(error);

  const std::string assetDir = opt.assetDir.empty() ? packagedAssetDir : opt.assetDir;
  std::vector<std::string> buildList;
  if (!readBuildList(assetDir, buildList, &error)) return failInput(error);

  if (opt.adsMode != "off") {
    platform::TestAdSettings adSettings;
    const std::string settingsFile = assetDir + "/settings/ads.json";
    // An asset folder without ad settings (a designer's copy) runs on the defaults.
    if (!std::filesystem::exists(settingsFile))
      engine::log::write("App", settingsFile + ": no ad settings; the test ad network runs on its defaults");
    else if (!platform::loadTestAdSettings(settingsFile, adSettings, &error)) return failInput(error);
    platform::TestAdMode mode = platform::TestAdMode::Fill;
    platform::parseTestAdMode(opt.adsMode, mode);  // the options checked the name
    ads_ = std::make_unique<platform::TestAdNetwork>(mode, adSettings);
  }
  platform_ = std::make_unique<platform::SdlPlatform>();
  platform::PlatformOptions platformOptions;
  platformOptions.headless = opt.headless;
  platformOptions.width = opt.width;
  platformOptions.height = opt.height;
  platformOptions.assetDir = assetDir;
  platformOptions.dataDir = opt.dataDir;
  platformOptions.language = opt.language;
  platformOptions.audioOut = opt.audioOutFile;
  platformOptions.version = programVersion();
#ifndef __EMSCRIPTEN__
  // The first frame's pictures decode while the window and its renderer are made.
  platformOptions.windowAtFirstFrame = !opt.headless;
#endif
  if (!platform_->open(platformOptions, &error)) {
    std::fprintf(stderr, "moolark: %s\n", error.c_str());
    return platform_->dataDirRefused() ? kExitBadInput : 1;
  }

  engine::RuntimeConfig config;
  config.assetDir = assetDir;
  config.dataDir = platform_->system()->dataDir();
  config.dataReadOnly = platform_->system()->dataDirReadOnly();
  config.screenSize = {static_cast<float>(opt.width), static_cast<float>(opt.height)};
  config.seed = opt.seed;
  if (!opt.language.empty()) config.language = opt.language;
  // A children's game: no ad network hears of the player before a grown-up accepts the policy.
  config.adConsentKey = PolicyPopup::PolicyManager::PREFS_KEY;
  engine::RuntimeServices services = platform_->services();
  services.ads = ads_.get();
  runtime_ = std::make_unique<engine::Runtime>(config, services);
  engine::Runtime& runtime = *runtime_;
  platform_->attach(runtime);
  registerGameTypes(engine::TypeRegistry::global());

  runtime.scenes().setBuildList(buildList);
  if (opt.scene >= runtime.scenes().sceneCount())
    return failInput("--scene: no scene " + std::to_string(opt.scene) + " (the build list has " +
                     std::to_string(runtime.scenes().sceneCount()) + ")");

  if (!opt.replayFile.empty() && !replay_.load(opt.replayFile, &error)) return failInput(error);
  if (!opt.recordFile.empty() && !recorder_.open(opt.recordFile, &error)) return failInput(error);

  ParentalGate::forcedOff = !opt.parentalGate;
  if (opt.animal) GlobalStats::GlobalObserver::numeric_value = *opt.animal;
  // The scenes shown before the first frame are checked by their loads, which fail on what a
  // check finds and build nothing twice; the rest right after it (see frame()), so that the
  // first frame waits for no scene it does not show.
  unchecked_.assign(static_cast<std::size_t>(runtime.scenes().sceneCount()), true);
  unchecked_[static_cast<std::size_t>(opt.scene)] = false;
  if (!runtime.scenes().loadSceneNow(opt.scene, &error)) return failInput(error);
  // A scene that hands over as it is created (the policy gate, once accepted) is never drawn:
  // the scene it asks for is there for the first frame. Bounded, in case scenes ask in a ring.
  for (int i = 0; i < runtime.scenes().sceneCount() && runtime.scenes().hasPendingLoad(); ++i) {
    unchecked_[static_cast<std::size_t>(runtime.scenes().pendingLoad())] = false;
    if (!runtime.scenes().applyPendingLoad(&error)) return failInput(error);
  }
  // The catalogue is known once its scene has loaded: a number outside it is a usage error.
  if (opt.animal && Animals::Instance && *opt.animal > static_cast<int>(Animals::Instance->This_List.size()))
    return failInput("--animal: no animal " + std::to_string(*opt.animal) + " (the catalogue has " +
                     std::to_string(Animals::Instance->This_List.size()) + ")");

  lastFrame_ = opt.frames;
  if (opt.headless && !opt.frames) {
    // Headless without --frames: run until the replay is over, or one frame.
    lastFrame_ = std::max<long long>(1, replay_.lastFrame() + 1);
    const float fixedDt = opt.fixedDt.value_or(1.0f / 60.0f);
    if (*lastFrame_ > kLongReplayFrames)
      engine::log::write("App", "the replay runs to frame " + std::to_string(*lastFrame_) + " (" +
                                    std::to_string(static_cast<long long>(*lastFrame_ * fixedDt / 60)) +
                                    " minutes of game time); --frames N stops it sooner");
  }
  frameStart_ = Clock::now();
  return std::nullopt;
}

bool Session::frame() {
  engine::Runtime& runtime = *runtime_;
  if (runtime.quitRequested() || (lastFrame_ && frame_ >= *lastFrame_)) return false;
  // A headless run has no events of its own: its input is the replay.
  if (!options_.headless) {
    if (!platform_->pollEvents(runtime)) return false;
    paused_ = platform_->isPaused();
    if (paused_) return true;
  }
  ++frame_;
  replay_.feed(frame_, runtime.input());
  recorder_.record(frame_, runtime.input());
  const auto now = Clock::now();
  const float realDt = std::min(std::chrono::duration<float>(now - frameStart_).count(), kMaxFrameSeconds);
  frameStart_ = now;
  const float dt = options_.headless ? options_.fixedDt.value_or(1.0f / 60.0f) : options_.fixedDt.value_or(realDt);
  runtime.runFrame(dt);
  if (const std::string error = platform_->windowError(); !error.empty()) {
    std::fprintf(stderr, "moolark: %s\n", error.c_str());
    status_ = 1;
    return false;
  }
  if (frame_ == 1 && !checkRemainingScenes()) return false;
  platform_->frameDone();
  takeScreenshots();
  return !runtime.quitRequested() && !(lastFrame_ && frame_ >= *lastFrame_);
}

void Session::waitForNextFrame() {
  if (options_.headless) return;
  if (paused_) {
    platform_->waitWhilePaused(*runtime_);
    frameStart_ = nextFrame_ = Clock::now();  // the time away is not game time
    return;
  }
  // Frames at the display's rate: a present that waits for the refresh ends near the next
  // deadline already; without one (or with nothing new to present) the loop sleeps to it.
  const auto interval = platform_->frameInterval();
  const auto now = Clock::now();
  nextFrame_ += interval;
  if (nextFrame_ < now - interval || nextFrame_ > now + 2 * interval) nextFrame_ = now;  // fell behind, or clock jump
  std::this_thread::sleep_until(nextFrame_);
}

bool Session::checkRemainingScenes() {
  // After the first frame is shown and before any input is played: a mistake in a scene not
  // loaded yet ends the run as at start, its one line and status 2, nothing written.
  std::string error;
  for (std::size_t i = 0; i < unchecked_.size(); ++i)
    if (unchecked_[i] && !runtime_->scenes().validate(static_cast<int>(i), &error)) {
      status_ = failInput(error);
      badInput_ = true;
      return false;
    }
  unchecked_.clear();
  return true;
}

void Session::takeScreenshots() {
  std::string error;
  for (const auto& shot : options_.screenshots)
    if (shot.frame == frame_ && !platform_->saveScreenshot(shot.file, &error)) {
      engine::log::write("App", "--screenshot: " + error);
      status_ = 1;
    }
}

void Session::endGame() { runtime_.reset(); }

int Session::finish() {
  if (badInput_) return status_;  // the outputs of a run refused are not written
  std::string error;
  if (!recorder_.close(&error)) {
    engine::log::write("App", "--record: " + error);
    status_ = 1;
  }
  if (!options_.dumpTreeFile.empty()) {
    std::ofstream out(options_.dumpTreeFile, std::ios::trunc);
    out << engine::dumpTree(*runtime_).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out.close();
    if (out.fail()) {
      engine::log::write("App", "--dump-tree: cannot write '" + options_.dumpTreeFile + "'");
      status_ = 1;
    }
  }
  if (!platform_->finishAudioOut()) status_ = 1;  // the writer has named the file
  if (const std::string logError = engine::log::fileError(); !logError.empty()) {
    engine::log::write("App", "--log: " + logError);
    status_ = 1;
  }
  return status_;
}

}  // namespace app
