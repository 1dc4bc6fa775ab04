// moolark: opens a window and plays; the same binary runs headless for tests and demos, and the
// same program runs in a browser page (src/platform/web).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Session.h"
#include "engine/Log.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebLoop.h"
#else
#include "platform/desktop/DesktopPaths.h"
#include "platform/sdl/SdlPlatform.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define MOOLARK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOOLARK_LEAK_CHECKED 1
#endif
#endif

namespace {

int run(int argc, char** argv) {
#ifndef __EMSCRIPTEN__
  platform::SdlPlatform::setWindowClass(MOOLARK_APP_ID);
#endif
  std::string error;
  const auto parsed = app::parseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) {
    std::fprintf(stderr, "moolark: %s\n%s", error.c_str(), app::usageText());
    return 2;
  }
  if (parsed->help) {
    std::fputs(app::usageText(), stdout);
    return 0;
  }
  if (parsed->version) {
    std::printf("moolark %s\n", app::programVersion());
    return 0;
  }
#ifdef __EMSCRIPTEN__
  const std::string packagedAssets = MOOLARK_ASSET_DIR;  // in the page's own file system
#else
  // Found from the program's own place, so an installed tree plays wherever it is copied.
  std::string packagedAssets;
  if (parsed->assetDir.empty()) {
    packagedAssets =
        platform::findAssetFolder(platform::assetFolderCandidates(platform::programFolder(), MOOLARK_RELATIVE_ASSET_DIR,
                                                                  platform::XdgDataDirs::fromEnvironment()),
                                  &error);
    if (packagedAssets.empty()) {
      std::fprintf(stderr, "moolark: %s\n", error.c_str());
      return 2;
    }
  }
#endif
  auto session = std::make_unique<app::Session>();
  if (const auto status = session->start(*parsed, packagedAssets)) return *status;
#ifdef __EMSCRIPTEN__
  // The page calls the frames from here on; the session lives as long as the page.
  app::Session* run = session.release();
  platform::web::runFrames([run] { return run->frame(); }, [run] { return run->finish(); });
  return 0;
#else
  while (session->frame()) session->waitForNextFrame();
  const int status = session->finish();
#ifndef MOOLARK_LEAK_CHECKED
  // Everything the run keeps is written: the outputs, the preferences (flushed as the game
  // ends) and the log. The system takes the window, the renderer's memory and the audio
  // device back with the process at once, where handing them back one by one costs the exit
  // tens of milliseconds (SDL's audio thread alone sleeps two periods to drain). Leak-checked
  // builds tear everything down, so that the checker sees what is left.
  session->endGame();
  std::fflush(nullptr);
  std::_Exit(status);
#endif
  return status;
#endif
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
