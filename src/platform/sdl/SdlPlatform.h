#pragma once
// The desktop platform on SDL2: window (or a headless surface), render device, text, mixer,
// system services, input and the app's lifecycle (minimised / background pauses the loop).
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/Input.h"
#include "engine/Runtime.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

class SdlRenderDevice;
class SdlTextRenderer;
class OpenALMixer;
class WavWriter;
class DesktopSystem;
class DesktopJava;
class PngCodec;

struct PlatformOptions {
  bool headless = false;
  int width = 540, height = 960;  ///< window size (or headless surface) in pixels
  std::string title = "Moolark";
  std::string version;   ///< named with the title in the line logged as a window opens
  std::string assetDir;  ///< fonts are read from <assetDir>/fonts
  std::string dataDir;   ///< "" = the per-user data folder
  std::string language;  ///< "" = the system's
  std::string audioOut;  ///< headless: WAV file of everything mixed; "" = discard
  /// A window opens as the first frame is drawn, while the pictures it shows decode on worker
  /// threads, instead of in open(). A display that cannot be opened is then found there
  /// (windowError()).
  bool windowAtFirstFrame = false;
};

class SdlPlatform {
 public:
  SdlPlatform();
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  /// Gives the program's windows the X11 class and Wayland app id `appId` (the desktop entry's
  /// name without ".desktop"), by which a desktop shows them with the entry's name and icon.
  /// SDL reads them from the environment: call first in main(), before any thread starts.
  static void setWindowClass(const std::string& appId);

  /// False with one line in `error` (a missing display suggests --headless).
  bool open(const PlatformOptions& options, std::string* error);
  /// After a failed open(): the data folder was the reason (it cannot be made, or another game
  /// is running on it), which the command line can fix.
  bool dataDirRefused() const { return dataDirRefused_; }
  /// Valid after open(): system, mixer, textures, text, render, images, java, http.
  engine::RuntimeServices services();
  /// Call once the Runtime exists: sets its screen size and starts watching lifecycle events.
  void attach(engine::Runtime& runtime);
  /// Moves pending SDL events into runtime.input(). False once the window is closed.
  bool pollEvents(engine::Runtime& runtime);
  /// Minimised, hidden or in the background: the loop should not run frames (nothing is drawn).
  bool isPaused() const { return minimised_ || hidden_ || background_; }
  /// The display's refresh interval (60 Hz when it does not say): frames are paced to it.
  std::chrono::nanoseconds frameInterval() const;
  /// Blocks on events until resumed or closed.
  void waitWhilePaused(engine::Runtime& runtime);
  /// Call after each frame: a browser copies a changed data folder to its lasting storage.
  void frameDone();
  bool saveScreenshot(const std::string& path, std::string* error);
  /// Completes the --audio-out file. False when any of it could not be written (logged once,
  /// naming the file); true when there is none.
  bool finishAudioOut();
  /// Flushes preferences and releases everything; also run by the destructor. The Runtime
  /// that uses services() must be destroyed first.
  void close();

  /// Why the window opened at the first frame could not; empty while nothing failed.
  std::string windowError() const;
  SDL_Window* window() const { return window_; }  ///< nullptr when headless (or not open yet)
  SdlRenderDevice* renderDevice() const { return device_.get(); }
  OpenALMixer* mixer() const { return mixer_.get(); }
  DesktopSystem* system() const { return system_.get(); }
  /// The desktop's stand-in for the Java bridge (share intents, the native plug-in).
  DesktopJava* java() const { return java_.get(); }

 private:
  static int eventWatch(void* self, SDL_Event* event);
  /// False when the event ends the app.
  bool handle(const SDL_Event& event, engine::Runtime& runtime);
  void updatePause();
  /// Starts SDL's video and opens the window; false and `error` (one line, pointing at
  /// --headless) when there is no display to show it on.
  bool openWindow(std::string* error);
  void flushPreferences();
  /// The engine's small finger id for an SDL finger; a new id on Down, freed on Up.
  int fingerId(long long touchId, long long fingerId, bool down, bool up);

  bool opened_ = false;
  bool dataDirRefused_ = false;
  bool headless_ = false;
  bool closed_ = false;  // the window was closed
  SDL_Window* window_ = nullptr;
  std::string title_;
  std::string version_;
  int width_ = 0, height_ = 0;
  bool windowSized_ = false;  // the runtime has the open window's size
  std::unique_ptr<DesktopSystem> system_;
  std::unique_ptr<PngCodec> images_;
  std::unique_ptr<DesktopJava> java_;
  std::unique_ptr<engine::HttpClient> http_;
  std::unique_ptr<OpenALMixer> mixer_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<SdlRenderDevice> device_;
  std::unique_ptr<SdlTextRenderer> text_;
  engine::Runtime* runtime_ = nullptr;
  bool watching_ = false;
  bool minimised_ = false;
  bool hidden_ = false;
  // Set by the lifecycle watch, which a phone may call from its own thread.
  std::atomic<bool> background_{false};
  bool devicePaused_ = false;
  std::map<std::pair<long long, long long>, int> fingers_;
};

}  // namespace platform
