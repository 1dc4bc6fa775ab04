#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "platform/audio/OpenALMixer.h"
#include "platform/audio/WavWriter.h"
#include "platform/desktop/DesktopSystem.h"
#include "platform/image/PngCodec.h"
#include "platform/java/DesktopJava.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/FetchHttp.h"
#include "platform/web/WebPage.h"
#else
#include "platform/net/CurlHttp.h"
#endif
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlText.h"

namespace platform {

namespace {

bool isBackKey(SDL_Scancode code) { return code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_AC_BACK; }

}  // namespace

SdlPlatform::SdlPlatform() = default;
SdlPlatform::~SdlPlatform() { close(); }

bool SdlPlatform::open(const PlatformOptions& options, std::string* error) {
  if (opened_) {
    if (error) *error = "SDL: the platform is open already";
    return false;
  }
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    close();
    return false;
  };
  opened_ = true;
  dataDirRefused_ = false;
  headless_ = options.headless;
  closed_ = false;

  // The name sound servers list the game's stream under.
  SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
  // A phone's Back button arrives as a key instead of closing the app.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");
  // A headless run reads no events, so SDL must not turn Ctrl+C into a quit event nobody sees.
  if (headless_) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#if defined(__linux__) && !defined(__ANDROID__)
  // Without X11 or Wayland there is nothing to show a window on; saying so before SDL probes
  // its drivers keeps their own complaints off the terminal.
  if (!headless_ && !SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
    return fail(
        "SDL: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); use --headless to run without one");
#endif
  // Headless needs no video driver: the software renderer draws into a surface.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    const std::string why = SDL_GetError();
    SDL_Quit();
    return fail("SDL: cannot start [" + why + "]");
  }
  title_ = options.title;
  version_ = options.version;
  width_ = options.width;
  height_ = options.height;
  const bool windowNow = !headless_ && !options.windowAtFirstFrame;
  std::string why;
  if (windowNow && !openWindow(&why)) return fail(why);

  system_ = std::make_unique<DesktopSystem>(options.language, headless_);
  if (!system_->openDataDir(options.dataDir, error)) {
    const std::string message = error ? *error : std::string();
    dataDirRefused_ = true;
    return fail(message);
  }
#ifdef __EMSCRIPTEN__
  web::setPageLanguage(engine::languageTag(system_->deviceLanguage()));
#endif

  images_ = std::make_unique<PngCodec>();
  java_ = std::make_unique<DesktopJava>(headless_);
#ifdef __EMSCRIPTEN__
  http_ = std::make_unique<FetchHttp>();
#else
  http_ = std::make_unique<CurlHttp>();
#endif

  if (headless_) {
    device_ = SdlRenderDevice::createHeadless(options.width, options.height, &why);
    if (!device_) return fail("SDL: cannot create the headless renderer [" + why + "]");
  } else if (windowNow) {
    device_ = SdlRenderDevice::createForWindow(window_, true, &why);
    if (!device_) return fail("SDL: cannot create a renderer for the window [" + why + "]");
  } else {
    device_ = SdlRenderDevice::createOpeningAtFirstDraw(options.width, options.height, [this](std::string* error) {
      if (!openWindow(error)) return SdlRendererPtr();
      std::string why;
      SdlRendererPtr renderer = SdlRenderDevice::makeRenderer(window_, true, &why);
      if (!renderer) *error = "SDL: cannot create a renderer for the window [" + why + "]";
      return renderer;
    });
  }

  // Without its font the game still runs (and reports a bad scene file before anything else);
  // the labels are left out.
  text_ = SdlTextRenderer::create(options.assetDir + "/fonts", *device_, &why);
  if (!text_) engine::log::write("Platform", "no text: labels are not drawn [" + why + "]");

  mixer_ = OpenALMixer::create(headless_ ? OpenALMixer::Mode::Loopback : OpenALMixer::Mode::Device,
                               /*deferOpen=*/options.audioOut.empty());
  if (!mixer_) engine::log::write("Platform", "no audio mixer: the game runs silent");
  if (mixer_ && !options.audioOut.empty()) {
    if (mixer_->mode() != OpenALMixer::Mode::Loopback)
      return fail("Platform: --audio-out '" + options.audioOut + "' needs --headless");
    wav_ = std::make_unique<WavWriter>();
    if (!wav_->open(options.audioOut, mixer_->sampleRate()))
      return fail("Platform: cannot write the audio file '" + options.audioOut + "'");
    mixer_->setSink([wav = wav_.get()](const float* samples, int frames) { wav->write(samples, frames); });
  }
  return true;
}

void SdlPlatform::setWindowClass(const std::string& appId) {
  // A class the user gives (a launcher's wrapper) is kept.
  ::setenv("SDL_VIDEO_X11_WMCLASS", appId.c_str(), 0);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId.c_str(), 0);
}

bool SdlPlatform::openWindow(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL: cannot open a display [") + SDL_GetError() + "]; use --headless to run without one";
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; a window nobody can see
  // is no game. Asking for one by SDL_VIDEODRIVER is still allowed (tests, captures).
  if (!SDL_getenv("SDL_VIDEODRIVER")) {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
      *error = "SDL: no display found (only SDL's '" + driver + "' video driver); use --headless to run without one";
      return false;
    }
  }
#ifdef __EMSCRIPTEN__
  // The page sizes the canvas in device pixels (web::canvasPixelSize) and the window follows
  // it: to SDL a page is a window of ratio 1, so its framebuffer, WebGL's drawing buffer and
  // the mouse all count the canvas's own pixels, at any pixel ratio.
  const auto [pageW, pageH] = web::canvasPixelSize();
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pageW, pageH, 0);
#else
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
#endif
  if (!window_) {
    *error = std::string("SDL: cannot open a window [") + SDL_GetError() + "]; use --headless to run without a display";
    return false;
  }
  // What a bug report needs to know first.
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  const char* driver = SDL_GetCurrentVideoDriver();
  engine::log::write("Platform", title_ + (version_.empty() ? "" : " " + version_) + " in a " + std::to_string(width_) +
                                     "x" + std::to_string(height_) + " window (SDL " + std::to_string(sdl.major) + "." +
                                     std::to_string(sdl.minor) + "." + std::to_string(sdl.patch) + ", " +
                                     (driver ? driver : "no") + " video driver)");
  return true;
}

std::string SdlPlatform::windowError() const { return device_ ? device_->openError() : std::string(); }

engine::RuntimeServices SdlPlatform::services() {
  engine::RuntimeServices s;
  s.system = system_.get();
  s.mixer = mixer_.get();
  s.textures = device_.get();
  s.text = text_.get();
  s.render = device_.get();
  s.images = images_.get();
  s.java = java_.get();
  s.http = http_.get();
  return s;
}

void SdlPlatform::attach(engine::Runtime& runtime) {
  runtime_ = &runtime;
  if (device_) runtime.setScreenSize(device_->outputSize());
  windowSized_ = window_ != nullptr;
  if (!watching_) {
    SDL_AddEventWatch(&SdlPlatform::eventWatch, this);
    watching_ = true;
  }
}

// Background events go through a watch: it runs as SDL posts them, and a phone that is
// sent to the background may give the loop no further chance to run.
int SdlPlatform::eventWatch(void* self, SDL_Event* event) {
  auto* platform = static_cast<SdlPlatform*>(self);
  switch (event->type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      platform->background_ = true;
      platform->updatePause();
      platform->flushPreferences();
      break;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      platform->background_ = false;
      platform->updatePause();
      break;
    case SDL_APP_TERMINATING: platform->flushPreferences(); break;
    default: break;
  }
  return 1;
}

void SdlPlatform::updatePause() {
  const bool paused = isPaused();
  if (paused == devicePaused_) return;
  devicePaused_ = paused;
  engine::log::write("Platform", paused ? "paused (minimised, hidden or in the background)" : "resumed");
  if (!mixer_) return;
  if (paused) mixer_->pauseDevice();
  else mixer_->resumeDevice();
}

void SdlPlatform::flushPreferences() {
  // The runtime may be gone already when the platform closes after it.
  if (runtime_ && engine::Runtime::current() == runtime_) runtime_->prefs().flush();
  frameDone();
}

std::chrono::nanoseconds SdlPlatform::frameInterval() const {
  SDL_DisplayMode mode{};
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  const int hz =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  return std::chrono::nanoseconds(1000000000LL / hz);
}

void SdlPlatform::frameDone() {
#ifdef __EMSCRIPTEN__
  if (system_) web::persistDataDir(system_->dataDir());
#endif
}

int SdlPlatform::fingerId(long long touchId, long long finger, bool down, bool up) {
  const auto key = std::make_pair(touchId, finger);
  auto it = fingers_.find(key);
  if (it == fingers_.end()) {
    if (!down) return -1;  // a finger that went down before we watched
    // The lowest free id, as a phone numbers its pointers.
    auto taken = [&](int id) {
      return std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; });
    };
    int id = 0;
    while (taken(id)) ++id;
    it = fingers_.emplace(key, id).first;
  }
  const int id = it->second;
  if (up) fingers_.erase(it);
  return id;
}

bool SdlPlatform::handle(const SDL_Event& e, engine::Runtime& runtime) {
  engine::Input& input = runtime.input();
  const engine::Vec2 output = device_ ? device_->outputSize() : runtime.screenSize();
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      flushPreferences();
      return false;

    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (device_) runtime.setScreenSize(device_->outputSize());
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          minimised_ = true;
          updatePause();
          break;
#ifdef __EMSCRIPTEN__
        case SDL_WINDOWEVENT_HIDDEN:
          // The page went behind another tab or the phone's home screen, where the browser
          // may close it without another word. (SDL also says so once as the canvas is made.)
          if (web::pageHidden()) {
            minimised_ = true;
            updatePause();
            flushPreferences();
          }
          break;
#else
        case SDL_WINDOWEVENT_HIDDEN:
          // Nobody sees it: nothing is drawn until it shows again.
          hidden_ = true;
          updatePause();
          break;
#endif
        case SDL_WINDOWEVENT_EXPOSED:
          // Uncovered: a window system without a copy of it needs the frame again.
          if (device_) device_->invalidate();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          minimised_ = false;
          hidden_ = false;
          updatePause();
          break;
        default: break;
      }
      break;

    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
      if (device_) device_->recreateTextures();
      break;

    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) break;  // a key held down presses once
      if (isBackKey(e.key.keysym.scancode)) input.key(engine::Key::Back, e.type == SDL_KEYDOWN);
      else if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE)
        input.key(engine::Key::Backspace, e.type == SDL_KEYDOWN);
      break;

    case SDL_TEXTINPUT: input.text(e.text.text); break;

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      // Touches arrive as finger events; SDL's mouse copies of them would press twice.
      if ((e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) break;
      if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
      // Only drags matter to the game; hover moves would only fill the event list.
      if (e.type == SDL_MOUSEMOTION && !(e.motion.state & SDL_BUTTON_LMASK)) break;
      int windowW = 0, windowH = 0;
      if (window_) SDL_GetWindowSize(window_, &windowW, &windowH);
      const float sx = windowW > 0 ? output.x / static_cast<float>(windowW) : 1.0f;
      const float sy = windowH > 0 ? output.y / static_cast<float>(windowH) : 1.0f;
      const int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
      const int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      engine::PointerInput p;
      p.id = engine::kMousePointer;
      p.type = e.type == SDL_MOUSEBUTTONDOWN ? engine::PointerInput::Type::Down
               : e.type == SDL_MOUSEBUTTONUP ? engine::PointerInput::Type::Up
                                             : engine::PointerInput::Type::Move;
      // Window points to output pixels (high-DPI), top row to the top of a bottom-up screen.
      p.position = {static_cast<float>(x) * sx, output.y - 1.0f - static_cast<float>(y) * sy};
      input.pointer(p);
      break;
    }

    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // SDL's touch copies of mouse events; the mouse itself is handled above.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      const int id = fingerId(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN, e.type == SDL_FINGERUP);
      if (id < 0) break;
      engine::PointerInput p;
      p.id = id;
      p.type = e.type == SDL_FINGERDOWN ? engine::PointerInput::Type::Down
               : e.type == SDL_FINGERUP ? engine::PointerInput::Type::Up
                                        : engine::PointerInput::Type::Move;
      // Normalised 0..1 from the top-left.
      p.position = {e.tfinger.x * output.x, (1.0f - e.tfinger.y) * output.y};
      input.pointer(p);
      break;
    }

    default: break;
  }
  return true;
}

bool SdlPlatform::pollEvents(engine::Runtime& runtime) {
  if (closed_) return false;
  // A window opened at the first frame may have other pixels than asked for (high-DPI).
  if (window_ && !windowSized_) {
    runtime.setScreenSize(device_->outputSize());
    windowSized_ = true;
  }
#ifdef __EMSCRIPTEN__
  // SDL then says SDL_WINDOWEVENT_SIZE_CHANGED, and the runtime takes the new size.
  if (window_) {
    const auto [pageW, pageH] = web::canvasPixelSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (pageW != w || pageH != h) SDL_SetWindowSize(window_, pageW, pageH);
  }
#endif
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (!handle(e, runtime)) return false;
  return true;
}

void SdlPlatform::waitWhilePaused(engine::Runtime& runtime) {
  SDL_Event e;
  while (isPaused() && !closed_) {
    // The timeout lets a background change made by the watch end the wait.
    if (SDL_WaitEventTimeout(&e, 250) && !handle(e, runtime)) return;
  }
}

bool SdlPlatform::saveScreenshot(const std::string& path, std::string* error) {
  if (!device_) {
    if (error) *error = "Platform: no renderer to take '" + path + "' from";
    return false;
  }
  return device_->savePng(path, error);
}

bool SdlPlatform::finishAudioOut() {
  if (!wav_) return true;
  if (mixer_) mixer_->setSink({});
  const bool ok = wav_->close();
  wav_.reset();
  return ok;
}

void SdlPlatform::close() {
  if (!opened_) return;
  if (watching_) {
    SDL_DelEventWatch(&SdlPlatform::eventWatch, this);
    watching_ = false;
  }
  flushPreferences();
  runtime_ = nullptr;
  if (mixer_) mixer_->setSink({});
  if (wav_) wav_->close();
  // Text layouts release their textures through the device: text first, then the device,
  // then the window it draws into.
  text_.reset();
  device_.reset();
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  mixer_.reset();
  wav_.reset();
  system_.reset();
  java_.reset();
  images_.reset();
  http_.reset();
  fingers_.clear();
  SDL_Quit();
  opened_ = false;
}

}  // namespace platform
