#pragma once
// One run of the program, from its options to its exit status: the platform, the runtime, the
// replay and recording, the screenshots and the outputs written at the end.
//
// frame() is the one frame of every host: the desktop calls it in a loop (waitForNextFrame()
// between calls), a browser once per animation frame. Each call gathers the platform's events,
// feeds the replay, records, runs the runtime's frame and takes the screenshots due.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Replay.h"

namespace engine {
class Runtime;
}
namespace platform {
class SdlPlatform;
class TestAdNetwork;
}  // namespace platform

namespace app {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Opens the platform and the runtime and loads the first scene. Nullopt when the run is
  /// ready for its frames; otherwise the exit status, its one line printed to stderr.
  std::optional<int> start(const Options& options, const std::string& packagedAssetDir);
  /// Runs the next frame; while the platform is paused (minimised, in the background) runs
  /// none. False once the run is over: --frames reached, the replay played out (headless),
  /// the window closed or the game quit.
  bool frame();
  /// Desktop: returns when the next frame is due, at the display's rate (blocks while the
  /// platform is paused).
  void waitForNextFrame();
  /// Writes what the run leaves at its end (--record, --dump-tree, --audio-out); the exit status.
  int finish();
  /// Ends the game for a process about to exit: every destroy hook runs and the preferences are
  /// flushed, as when the session is destroyed, but the platform is left open (see main()).
  void endGame();

  long long frameCount() const { return frame_; }
  engine::Runtime* runtime() const { return runtime_.get(); }

 private:
  using Clock = std::chrono::steady_clock;

  void takeScreenshots();
  /// Checks the scenes not checked at start; false (its line printed, status 2) on a mistake.
  bool checkRemainingScenes();

  Options options_;
  // Declared before the runtime: the runtime uses their services until it is destroyed.
  std::unique_ptr<platform::TestAdNetwork> ads_;  // none with --ads off
  std::unique_ptr<platform::SdlPlatform> platform_;
  std::unique_ptr<engine::Runtime> runtime_;
  Replay replay_;
  Recorder recorder_;
  long long frame_ = 0;
  std::optional<long long> lastFrame_;  // the run ends after it; none: until closed or quit
  Clock::time_point frameStart_;
  Clock::time_point nextFrame_ = Clock::now();  // when the next frame is due (window)
  bool paused_ = false;
  int status_ = 0;               // 1 once an output could not be written during the run
  std::vector<bool> unchecked_;  // by build index: scenes not checked yet
  bool badInput_ = false;        // a scene found bad after the first frame: status 2
};

}  // namespace app
