// A window on a software GL under a real X server (Xvfb): the render device keeps its frame in
// the back buffer and copies only what changed to the window. What the window shows, read from
// the X server, must be each frame whole.
#include <gtest/gtest.h>  // before Xlib, whose macros (None) its names would meet

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/SdlRenderer.h"
#include "support/Xvfb.h"

namespace {

using engine::Color;
using engine::DrawList;
using engine::Rect;
using engine::Vertex;
using platform::SdlRenderDevice;

void addQuad(DrawList& list, Rect r, Color color) {
  const Vertex v[4] = {{{r.x, r.y + r.h}, {0, 0}, color},
                       {{r.x, r.y}, {0, 1}, color},
                       {{r.x + r.w, r.y}, {1, 1}, color},
                       {{r.x + r.w, r.y + r.h}, {1, 0}, color}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  list.add(0, v, 4, idx, 6);
}

TEST(PartialPresentTest, TheWindowShowsEveryFrameWholeThoughOnlyItsChangesAreCopied) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no OpenGL under the sanitizers";  // as in the render device's GL test
#endif
  const testsupport::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb on this machine";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("partial", 0, 0, 160, 120, SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    std::string error;
    auto device = SdlRenderDevice::createForWindow(window, false, &error);
    ASSERT_TRUE(device) << error;
    if (!device->presentsChangesOnly()) GTEST_SKIP() << "this GL copies no part of its back buffer";
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
    Display* x = wm.info.x11.display;

    // Frames that change a part each: a square moves, a bar comes and goes.
    for (int n = 0; n < 6; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      DrawList list;
      addQuad(list, {0, 0, 160, 120}, {0.2f, 0.5f, 0.3f, 1});
      addQuad(list, {10.0f + n * 17, 30, 20, 20}, {1, 1, 0, 1});
      if (n % 2) addQuad(list, {100, 90, 50, 8}, {0.9f, 0.1f, 0.1f, 0.5f});
      device->draw(list, {0, 0, 0, 1});
      std::vector<std::uint8_t> drawn;
      ASSERT_TRUE(device->readPixels({0, 0, 160, 120}, drawn));
      XSync(x, False);
      XImage* shown = XGetImage(x, wm.info.x11.window, 0, 0, 160, 120, AllPlanes, ZPixmap);
      ASSERT_NE(shown, nullptr);
      int differing = 0;
      for (int y = 0; y < 120; ++y)
        for (int px = 0; px < 160; ++px) {
          const unsigned long p = XGetPixel(shown, px, y);
          const std::uint8_t* d = &drawn[(static_cast<std::size_t>(y) * 160 + px) * 4];
          differing += ((p >> 16) & 255) != d[0] || ((p >> 8) & 255) != d[1] || (p & 255) != d[2];
        }
      XDestroyImage(shown);
      EXPECT_EQ(differing, 0);
    }
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
}

}  // namespace
