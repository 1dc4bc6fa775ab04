#include "platform/web/WebLoop.h"

#include <SDL.h>
#include <emscripten.h>

#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"

namespace platform::web {

namespace {

struct Loop {
  std::function<bool()> frame;
  std::function<int()> finish;
  long long stopAfter = 0;  // > 0: the run ends once this many frames have run
  bool drawnOne = false;
};
Loop* gLoop = nullptr;

EM_JS(void, tellPageRunning, (), { Module.moolarkPage.running(); });
EM_JS(void, tellPageEnded, (int status, bool quit), { Module.moolarkPage.ended(status, quit); });
EM_JS(void, tellPageFirstFrame, (), { Module.moolarkPage.firstFrame(); });

void end(int status) {
  emscripten_cancel_main_loop();
  const engine::Runtime* runtime = engine::Runtime::current();
  tellPageEnded(status, runtime && runtime->quitRequested());
}

void step(void*) {
  // As main() does on the desktop: an error that escapes the game's guards ends the run,
  // with one line, instead of leaving the page stuck in a loop that throws every frame.
  try {
    const engine::Runtime* runtime = engine::Runtime::current();
    const bool stopHere = gLoop->stopAfter > 0 && runtime && runtime->frameCount() >= gLoop->stopAfter;
    if (!stopHere && gLoop->frame()) {
      if (!gLoop->drawnOne) tellPageFirstFrame();
      gLoop->drawnOne = true;
      return;
    }
    end(gLoop->finish());
  } catch (const std::exception& e) {
    engine::log::write("App", std::string("stopped by an unexpected error [") + e.what() + "]");
    end(1);
  }
}

}  // namespace

void runFrames(std::function<bool()> frame, std::function<int()> finish) {
  gLoop = new Loop{std::move(frame), std::move(finish)};  // lives as long as the page
  tellPageRunning();
  // 0 frames a second: the browser's animation frames pace the loop. main() returns.
  emscripten_set_main_loop_arg(&step, nullptr, 0, false);
}

}  // namespace platform::web

// What the page (and a test driving it) may ask of the running game.
extern "C" {

/// The frames run so far.
EMSCRIPTEN_KEEPALIVE int moolark_frame_count() {
  const engine::Runtime* runtime = engine::Runtime::current();
  return runtime ? static_cast<int>(runtime->frameCount()) : 0;
}

/// Every loaded node as JSON, as --dump-tree writes it at the end of a desktop run. The text
/// lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* moolark_tree() {
  static std::string text;
  const engine::Runtime* runtime = engine::Runtime::current();
  text = runtime ? engine::dumpTree(*runtime).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "{}";
  return text.c_str();
}

/// Ends the run (as --frames does) once `frames` frames have run, counted from the start;
/// at once when they have.
EMSCRIPTEN_KEEPALIVE void moolark_stop_after(int frames) {
  if (platform::web::gLoop) platform::web::gLoop->stopAfter = frames;
}

/// The browser's back button: the game's Back key, pressed and released.
EMSCRIPTEN_KEEPALIVE void moolark_back() {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    e.key.keysym.sym = SDLK_AC_BACK;
    SDL_PushEvent(&e);
  }
}

}  // extern "C"
