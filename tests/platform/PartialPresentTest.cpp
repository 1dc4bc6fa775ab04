// Windows under a real X server (Xvfb). On a software GL the render device keeps its frame in
// the back buffer and copies only what changed to the window; on SDL's software renderer it
// draws into the window's surface. What the window shows, read from the X server, must be each
// frame whole, whatever the window's size does between frames.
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

/// X errors seen (Xlib's own handler ends the process): what the window system refused.
std::string xErrors;
int recordXError(Display* display, XErrorEvent* e) {
  char text[160] = {};
  XGetErrorText(display, e->error_code, text, sizeof text);
  xErrors +=
      std::string(text) + " (request " + std::to_string(e->request_code) + "." + std::to_string(e->minor_code) + "); ";
  return 0;
}

/// Pixels that differ between what the X server shows of `window` and the frame read back.
int differingPixels(Display* x, Window window, SdlRenderDevice& device, int w, int h) {
  std::vector<std::uint8_t> drawn;
  if (!device.readPixels({0, 0, static_cast<float>(w), static_cast<float>(h)}, drawn)) return w * h;
  XSync(x, False);
  XImage* shown = XGetImage(x, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!shown) return w * h;
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int px = 0; px < w; ++px) {
      const unsigned long p = XGetPixel(shown, px, y);
      const std::uint8_t* d = &drawn[(static_cast<std::size_t>(y) * w + px) * 4];
      differing += ((p >> 16) & 255) != d[0] || ((p >> 8) & 255) != d[1] || (p & 255) != d[2];
    }
  XDestroyImage(shown);
  return differing;
}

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
      EXPECT_EQ(differingPixels(x, wm.info.x11.window, *device, 160, 120), 0);
    }
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
}

/// A window resized from outside (a window manager, xdotool) or by the game, hidden and shown
/// again: every frame drawn at each size shows whole, on SDL's software renderer and on a
/// software GL with its partial present.
class WindowSizeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowSizeTest, EverySizeTheWindowTakesShowsItsFramesWhole) {
  const std::string renderer = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // SDL's X11 window loads Mesa's GL whichever renderer draws into it.
  GTEST_SKIP() << "no OpenGL under the sanitizers";
#endif
  const testsupport::Xvfb server("720x720x24");
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb on this machine";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer.c_str());
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("sizes", 0, 0, 180, 320, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  // Another client of the X server, as a window manager is.
  Display* outside = XOpenDisplay(server.display().c_str());
  ASSERT_NE(outside, nullptr);
  xErrors.clear();
  const auto previousHandler = XSetErrorHandler(recordXError);
  {
    std::string error;
    auto device = SdlRenderDevice::createForWindow(window, false, &error);
    ASSERT_TRUE(device) << error;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(device->sdlRenderer(), &info);
    ASSERT_EQ(std::string(info.name), renderer);
    if (renderer == "opengl" && !device->presentsChangesOnly())
      GTEST_SKIP() << "this GL copies no part of its back buffer";
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
    Display* x = wm.info.x11.display;
    const Window xwindow = wm.info.x11.window;

    // Events as the game's loop takes them, until `done` (false after two seconds).
    bool hidden = false;
    auto settle = [&](auto done) {
      for (int tries = 0; tries < 400; ++tries) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
          if (e.type != SDL_WINDOWEVENT) continue;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED) device->invalidate();
          if (e.window.event == SDL_WINDOWEVENT_HIDDEN) hidden = true;
          if (e.window.event == SDL_WINDOWEVENT_SHOWN) hidden = false;
        }
        if (done()) return true;
        SDL_Delay(5);
      }
      return false;
    };
    auto sized = [&](int w, int h) {
      return [&, w, h] {
        int ww = 0, wh = 0;
        SDL_GetWindowSizeInPixels(window, &ww, &wh);
        return !hidden && ww == w && wh == h;
      };
    };
    // A frame laid out for the size: a backdrop, a bar along every edge, a square that moves.
    auto frame = [](float w, float h, int n) {
      DrawList list;
      addQuad(list, {0, 0, w, h}, {0.2f, 0.5f, 0.3f, 1});
      addQuad(list, {0, 0, w, 6}, {0.9f, 0.9f, 0.1f, 1});
      addQuad(list, {0, h - 6, w, 6}, {0.1f, 0.2f, 0.9f, 1});
      addQuad(list, {w - 6, 0, 6, h}, {0.9f, 0.1f, 0.1f, 1});
      addQuad(list, {10.0f + n * 13, h / 2, 20, 20}, {1, 1, 1, 0.5f});
      return list;
    };
    struct Step {
      int w, h;
      bool fromOutside;  // resized by another client; else by SDL
      bool hideFirst;    // unmapped and mapped again (minimised and restored)
    };
    const Step steps[] = {{300, 200, true, false},  {540, 400, true, false}, {120, 90, false, false},
                          {400, 700, false, false}, {700, 300, true, true},  {200, 360, true, false},
                          {600, 600, false, true},  {180, 320, true, false}};
    int n = 0;
    device->draw(frame(180, 320, n++), {0, 0, 0, 1});
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.w) + "x" + std::to_string(step.h) +
                   (step.fromOutside ? " from outside" : " by SDL"));
      if (step.hideFirst) {
        XUnmapWindow(outside, xwindow);
        XSync(outside, False);
        ASSERT_TRUE(settle([&] { return hidden; }));
        device->draw(frame(device->outputSize().x, device->outputSize().y, n++), {0, 0, 0, 1});
        XMapWindow(outside, xwindow);
        XSync(outside, False);
      }
      if (step.fromOutside) {
        XResizeWindow(outside, xwindow, static_cast<unsigned>(step.w), static_cast<unsigned>(step.h));
        XSync(outside, False);
      } else {
        SDL_SetWindowSize(window, step.w, step.h);
      }
      ASSERT_TRUE(settle(sized(step.w, step.h))) << "the window never took the size";
      EXPECT_EQ(device->outputSize(), (engine::Vec2{static_cast<float>(step.w), static_cast<float>(step.h)}));
      for (int k = 0; k < 3; ++k) {  // the first whole, then what changes
        device->draw(frame(static_cast<float>(step.w), static_cast<float>(step.h), n++), {0, 0, 0, 1});
        EXPECT_EQ(differingPixels(x, xwindow, *device, step.w, step.h), 0) << "frame " << k;
        EXPECT_EQ(xErrors, "") << "frame " << k;
        xErrors.clear();
      }
    }
  }
  XSetErrorHandler(previousHandler);
  XCloseDisplay(outside);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowSizeTest, ::testing::Values("software", "opengl"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
