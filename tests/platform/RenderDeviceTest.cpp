// The SDL render device on its headless software target: draw lists in, pixels read back.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/common/WorkQueue.h"
#include "platform/sdl/SdlRenderer.h"
#include "support/TestSupport.h"

namespace {

using engine::Color;
using engine::DrawList;
using engine::Rect;
using engine::Vec2;
using engine::Vertex;
using platform::SdlRenderDevice;

using Rgba = std::array<int, 4>;

Rgba pixelAt(SdlRenderDevice& device, int x, int y) {
  std::vector<std::uint8_t> p;
  EXPECT_TRUE(device.readPixels({static_cast<float>(x), static_cast<float>(y), 1, 1}, p));
  return {p[0], p[1], p[2], p[3]};
}

/// A rectangle as the engine emits one: a fan from the top-left corner, so that SDL's software
/// renderer takes the two triangles for a rectangle.
void addQuad(DrawList& list, Rect r, Color color, engine::TextureId texture = 0) {
  const Vertex v[4] = {{{r.x, r.y + r.h}, {0, 0}, color},
                       {{r.x, r.y}, {0, 1}, color},
                       {{r.x + r.w, r.y}, {1, 1}, color},
                       {{r.x + r.w, r.y + r.h}, {1, 0}, color}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  list.add(texture, v, 4, idx, 6);
}

std::unique_ptr<SdlRenderDevice> makeDevice(int w, int h) {
  std::string error;
  auto device = SdlRenderDevice::createHeadless(w, h, &error);
  EXPECT_TRUE(device) << error;
  return device;
}

/// Plays `play` on `count` devices drawing with OpenGL into windows of `w` x `h` on SDL's
/// offscreen video driver (OpenGL without a display): the GL half of a test whose raster half
/// runs headless. Nothing is played where that driver draws in software only, nor under the
/// sanitizers (see GpuWindowDeviceFollowsTheWindowsSizeWithItsFrameKept).
void onGpuDevices(int w, int h, int count, const std::function<void(SdlRenderDevice* const*)>& play) {
#if defined(__SANITIZE_ADDRESS__)
  (void)w, (void)h, (void)count, (void)play;
#else
  SCOPED_TRACE("OpenGL");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  std::vector<SDL_Window*> windows;
  std::vector<std::unique_ptr<SdlRenderDevice>> devices;
  std::vector<SdlRenderDevice*> drawn;
  bool gpu = true;
  for (int i = 0; i < count; ++i) {
    windows.push_back(SDL_CreateWindow("render test", 0, 0, w, h, 0));
    ASSERT_NE(windows.back(), nullptr) << SDL_GetError();
    std::string error;
    devices.push_back(SdlRenderDevice::createForWindow(windows.back(), false, &error));
    ASSERT_TRUE(devices.back()) << error;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(devices.back()->sdlRenderer(), &info);
    gpu = gpu && !(info.flags & SDL_RENDERER_SOFTWARE);
    drawn.push_back(devices.back().get());
  }
  if (gpu) play(drawn.data());
  devices.clear();
  for (SDL_Window* window : windows) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
#endif
}

/// 4x4 texture: the top two rows red, the bottom two blue (rows top to bottom).
std::vector<std::uint8_t> redOverBlue() {
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool top = y < 2;
      px.insert(px.end(), {std::uint8_t(top ? 255 : 0), 0, std::uint8_t(top ? 0 : 255), 255});
    }
  return px;
}

TEST(DrawListTest, SameTextureMergesIntoOneBatchAndIndicesAreRebased) {
  DrawList list;
  addQuad(list, {0, 0, 1, 1}, {});
  addQuad(list, {2, 2, 1, 1}, {});
  addQuad(list, {4, 4, 1, 1}, {}, 7);
  ASSERT_EQ(list.batches.size(), 2u);
  EXPECT_EQ(list.batches[0].indexCount, 12u);
  EXPECT_EQ(list.batches[1].firstIndex, 12u);
  EXPECT_EQ(list.batches[1].texture, 7u);
  EXPECT_EQ(list.indices[6], 4u);  // the second quad's first index points at its own vertices
  EXPECT_EQ(list.indices[12], 8u);
}

TEST(RenderDeviceTest, OriginIsBottomLeftAndUntexturedQuadsUseVertexColour) {
  auto device = makeDevice(64, 32);
  EXPECT_EQ(device->outputSize(), (Vec2{64, 32}));
  DrawList list;
  addQuad(list, {0, 0, 16, 8}, {1, 0, 0, 1});
  device->draw(list, {0, 0, 1, 1});
  EXPECT_EQ(pixelAt(*device, 2, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*device, 15, 7), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*device, 2, 30), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(*device, 20, 2), (Rgba{0, 0, 255, 255}));
}

TEST(RenderDeviceTest, ReadPixelsGivesRowsTopToBottomAndTransparentBlackOutsideTheFrame) {
  auto device = makeDevice(8, 8);
  DrawList list;
  addQuad(list, {0, 0, 8, 4}, {0, 1, 0, 1});  // lower half green
  device->draw(list, {1, 1, 1, 1});
  std::vector<std::uint8_t> p;
  // Two columns, from y = 2 up to y = 9: the top two rows lie above the frame.
  ASSERT_TRUE(device->readPixels({-1, 2, 2, 8}, p));
  ASSERT_EQ(p.size(), 2u * 8u * 4u);
  auto at = [&](int col, int row) {
    const std::size_t i = (row * 2 + col) * 4;
    return Rgba{p[i], p[i + 1], p[i + 2], p[i + 3]};
  };
  EXPECT_EQ(at(1, 0), (Rgba{0, 0, 0, 0}));          // y = 9: outside
  EXPECT_EQ(at(1, 1), (Rgba{0, 0, 0, 0}));          // y = 8: outside
  EXPECT_EQ(at(1, 2), (Rgba{255, 255, 255, 255}));  // y = 7: white clear colour
  EXPECT_EQ(at(1, 7), (Rgba{0, 255, 0, 255}));      // y = 2: green
  EXPECT_EQ(at(0, 7), (Rgba{0, 0, 0, 0}));          // x = -1: outside
}

TEST(RenderDeviceTest, TexturesMapUvOriginTopLeftAndSurviveRecreation) {
  auto device = makeDevice(32, 32);
  const auto px = redOverBlue();
  const engine::TextureId tex = device->createTexture(4, 4, px.data());
  ASSERT_NE(tex, 0u);
  DrawList list;
  addQuad(list, {0, 0, 32, 32}, {1, 1, 1, 1}, tex);
  device->draw(list, {0, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 16, 28), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*device, 16, 3), (Rgba{0, 0, 255, 255}));

  device->recreateTextures();
  device->draw(list, {0, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 16, 28), (Rgba{255, 0, 0, 255}));

  std::vector<std::uint8_t> green(4 * 4 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  device->updateTexture(tex, green.data());
  device->draw(list, {0, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 16, 28), (Rgba{0, 255, 0, 255}));

  device->destroyTexture(tex);
  EXPECT_EQ(device->textureCount(), 0);
  device->draw(list, {0, 0, 0, 1});  // a list naming a destroyed texture draws nothing of it
  EXPECT_EQ(pixelAt(*device, 16, 28), (Rgba{0, 0, 0, 255}));
}

TEST(RenderDeviceTest, VertexColourTintsAndFadesUntexturedAndTexturedQuads) {
  auto device = makeDevice(16, 8);
  std::vector<std::uint8_t> white(4 * 4 * 4, 255);
  const engine::TextureId tex = device->createTexture(4, 4, white.data());
  DrawList list;
  addQuad(list, {0, 0, 8, 8}, {1, 1, 1, 0.5f});
  addQuad(list, {8, 0, 8, 8}, {1, 0, 1, 0.5f}, tex);  // a fading label or sprite
  device->draw(list, {0, 0, 0, 1});
  const Rgba plain = pixelAt(*device, 4, 4), textured = pixelAt(*device, 12, 4);
  EXPECT_NEAR(plain[0], 128, 2);
  EXPECT_EQ(plain[3], 255);
  EXPECT_NEAR(textured[0], 128, 2);
  EXPECT_EQ(textured[1], 0);
  EXPECT_NEAR(textured[2], 128, 2);
}

TEST(RenderDeviceTest, RotatedLargeTextureReachingPastTheEdgesIsClippedNotACrash) {
  // Drawn as is, SDL's software triangle filler crashes on this one.
  auto device = makeDevice(540, 960);
  std::vector<std::uint8_t> grey(1080 * 1080 * 4, 200);
  for (std::size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  const engine::TextureId tex = device->createTexture(1080, 1080, grey.data());
  const float r = 3 * 3.14159265f / 180, cs = std::cos(r), sn = std::sin(r);
  const Vec2 corner[4] = {{-270, 480}, {-270, -480}, {270, -480}, {270, 480}};
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {
        {270 + cs * corner[i].x - sn * corner[i].y, 480 + sn * corner[i].x + cs * corner[i].y}, uv[i], {1, 1, 1, 1}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  DrawList list;
  list.add(tex, v, 4, idx, 6);
  device->draw(list, {0, 0, 0, 1});
  // The texel step here is under 2, where SDL's triangles sample well.
  EXPECT_EQ(pixelAt(*device, 270, 480), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(pixelAt(*device, 10, 900), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(pixelAt(*device, 530, 950), (Rgba{0, 0, 0, 255}));  // the turned corner leaves this one out
}

TEST(RenderDeviceTest, SavedPngHoldsTheLastFrameAndLoadsBackAsATexture) {
  auto device = makeDevice(16, 8);
  DrawList list;
  addQuad(list, {0, 0, 8, 8}, {1, 0, 0, 1});
  device->draw(list, {0, 1, 0, 1});
  const testsupport::TempDir dir("render");
  const std::string path = dir.file("frame.png");
  std::string error;
  ASSERT_TRUE(device->savePng(path, &error)) << error;

  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->w, 16);
  EXPECT_EQ(loaded->h, 8);
  SDL_FreeSurface(loaded);

  int w = 0, h = 0;
  const engine::TextureId tex = device->loadTexture(path, &w, &h, &error);
  EXPECT_NE(tex, 0u) << error;
  EXPECT_EQ(w, 16);
  DrawList copy;
  addQuad(copy, {0, 0, 16, 8}, {1, 1, 1, 1}, tex);
  device->draw(copy, {0, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 2, 4), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*device, 12, 4), (Rgba{0, 255, 0, 255}));
}

TEST(RenderDeviceTest, WindowDeviceReadsTheLastFrameBackAfterPresenting) {
  // SDL's dummy video driver gives a real window surface without a display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 40, 30, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    std::string error;
    auto device = SdlRenderDevice::createForWindow(window, false, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_FALSE(device->isHeadless());
    EXPECT_EQ(device->outputSize(), (Vec2{40, 30}));
    // A picture too, in the window's own byte order: red over blue, and tinted half away.
    const auto px = redOverBlue();
    const engine::TextureId tex = device->createTexture(4, 4, px.data());
    DrawList list;
    addQuad(list, {0, 0, 10, 10}, {1, 1, 0, 1});
    addQuad(list, {20, 10, 4, 4}, {1, 1, 1, 1}, tex);
    addQuad(list, {30, 10, 4, 4}, {1, 1, 1, 0.5f}, tex);
    device->draw(list, {0, 0, 1, 1});
    EXPECT_EQ(pixelAt(*device, 5, 5), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 35, 25), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*device, 21, 13), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 21, 10), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*device, 31, 13), (Rgba{128, 0, 127, 255}));
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RenderDeviceTest, GpuWindowDeviceFollowsTheWindowsSizeWithItsFrameKept) {
  // SDL's offscreen video driver gives OpenGL without a display; the GPU renderer keeps its
  // frame in a target texture, whose size must not stand for the window's.
#if defined(__SANITIZE_ADDRESS__)
  // The GL driver keeps allocations of its own to the end, and SDL unloads it before
  // LeakSanitizer reports them: their frames name no library, so no suppression can match,
  // and the process fails. The code under test is the same either way.
  GTEST_SKIP() << "no OpenGL under the sanitizers";
#endif
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 40, 30, SDL_WINDOW_RESIZABLE);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    std::string error;
    auto device = SdlRenderDevice::createForWindow(window, false, &error);
    ASSERT_TRUE(device) << error;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(device->sdlRenderer(), &info);
    if (info.flags & SDL_RENDERER_SOFTWARE) GTEST_SKIP() << "no OpenGL renderer on this machine";
    DrawList list;
    addQuad(list, {0, 0, 10, 10}, {1, 1, 0, 1});
    device->draw(list, {0, 0, 1, 1});
    SDL_SetWindowSize(window, 80, 60);
    EXPECT_EQ(device->outputSize(), (Vec2{80, 60}));
    device->draw(list, {0, 0, 1, 1});
    EXPECT_EQ(pixelAt(*device, 5, 5), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 75, 55), (Rgba{0, 0, 255, 255})) << "the frame covers the grown window";
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RenderDeviceTest, DamagedPngPixelsAreLoggedOnceAtFirstDrawAndDrawNothing) {
  const testsupport::TempDir dir("render");
  const std::string damaged = dir.file("damaged.png");
  const std::string notPng = dir.file("not_a.png");
  {
    // A valid header for 8 x 4 pixels, then no image data at all.
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0,    0,   0,   8,   0,    0,    0,    4,    8, 6, 0, 0,  0,   1,   2,   3};
    std::FILE* f = std::fopen(damaged.c_str(), "wb");
    std::fwrite(head, 1, sizeof head, f);
    std::fclose(f);
    f = std::fopen(notPng.c_str(), "wb");
    std::fputs("no picture here", f);
    std::fclose(f);
  }
  std::vector<std::string> lines;
  const int sink = engine::log::attach([&](std::string_view line) { lines.emplace_back(line); });
  engine::log::setStderrEnabled(false);

  auto device = makeDevice(8, 8);
  std::string error;
  int w = 0, h = 0;
  const engine::TextureId tex = device->loadTexture(damaged, &w, &h, &error);
  EXPECT_NE(tex, 0u);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  DrawList list;
  addQuad(list, {0, 0, 8, 8}, {1, 1, 1, 1}, tex);
  addQuad(list, {0, 0, 4, 4}, {1, 0, 0, 1});  // what follows still draws
  device->draw(list, {0, 0, 0, 1});
  device->draw(list, {0, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 6, 6), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*device, 1, 1), (Rgba{255, 0, 0, 255}));
  int mentions = 0;
  for (const auto& line : lines) mentions += line.find(damaged) != std::string::npos;
  EXPECT_EQ(mentions, 1);

  EXPECT_EQ(device->loadTexture(notPng, nullptr, nullptr, &error), 0u);
  EXPECT_NE(error.find(notPng), std::string::npos) << error;

  engine::log::setStderrEnabled(true);
  engine::log::detach(sink);
}

/// Writes `rgba` (rows top to bottom) as the PNG `name` in `dir`; without alpha when `withAlpha` is false.
std::string writePng(const testsupport::TempDir& dir, const std::string& name, int w, int h,
                     const std::vector<std::uint8_t>& rgba, bool withAlpha) {
  const std::string path = dir.file(name);
  SDL_Surface* rgbaSurface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), w, h, 32, w * 4,
                                                                SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* saved = withAlpha ? rgbaSurface : SDL_ConvertSurfaceFormat(rgbaSurface, SDL_PIXELFORMAT_RGB24, 0);
  EXPECT_EQ(IMG_SavePNG(saved, path.c_str()), 0) << IMG_GetError();
  if (saved != rgbaSurface) SDL_FreeSurface(saved);
  SDL_FreeSurface(rgbaSurface);
  return path;
}

std::vector<std::uint8_t> solid(int w, int h, Rgba c) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < w * h; ++i)
    px.insert(px.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), std::uint8_t(c[3])});
  return px;
}

TEST(RenderDeviceTest, OpacityComesFromThePngAndItsPixels) {
  const testsupport::TempDir dir("render");
  auto device = makeDevice(8, 8);
  auto withHole = solid(4, 4, {10, 20, 30, 255});
  withHole[4 * 5 + 3] = 254;  // one pixel a touch short of opaque
  const struct {
    const char* name;
    std::vector<std::uint8_t> pixels;
    bool withAlpha, opaque;
  } cases[] = {{"rgb.png", solid(4, 4, {10, 20, 30, 255}), false, true},
               {"rgba_full.png", solid(4, 4, {10, 20, 30, 255}), true, true},
               {"rgba_hole.png", withHole, true, false}};
  for (const auto& c : cases) {
    const std::string path = writePng(dir, c.name, 4, 4, c.pixels, c.withAlpha);
    std::string error;
    const engine::TextureId tex = device->loadTexture(path, nullptr, nullptr, &error);
    ASSERT_NE(tex, 0u) << error;
    DrawList list;
    addQuad(list, {0, 0, 4, 4}, {1, 1, 1, 1}, tex);
    device->draw(list, {0, 0, 0, 1});
    EXPECT_EQ(device->textureState(tex)->opaque, c.opaque) << c.name;
  }
  const auto text = solid(4, 4, {0, 0, 0, 0});
  EXPECT_FALSE(device->textureState(device->createTexture(4, 4, text.data()))->opaque);
}

TEST(RenderDeviceTest, WhatAFullScreenOpaqueRectangleHidesIsNotDrawn) {
  auto device = makeDevice(16, 16);
  const auto opaque = solid(4, 4, {0, 200, 0, 255});
  const auto seeThrough = solid(4, 4, {0, 200, 0, 128});
  const engine::TextureId green = device->createTexture(4, 4, opaque.data());
  const engine::TextureId glass = device->createTexture(4, 4, seeThrough.data());
  const Color blue{0, 0, 1, 1}, red{1, 0, 0, 1};
  struct Case {
    const char* name;
    Color under;              // the first quad, over the whole screen
    engine::TextureId cover;  // then this over the whole screen (0: the colour `coverColour`)
    Color coverColour;
    Rgba cornerPixel, markPixel;  // where only the cover lies, and over the small red mark
  };
  const Case cases[] = {
      {"opaque colour", red, 0, blue, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {"opaque picture", red, green, {1, 1, 1, 1}, {0, 200, 0, 255}, {255, 0, 0, 255}},
      {"faded colour shows what is under it", red, 0, {0, 0, 1, 0.5f}, {128, 0, 128, 255}, {255, 0, 0, 255}},
      {"see-through picture shows what is under it", red, glass, {1, 1, 1, 1}, {128, 100, 0, 255}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    DrawList list;
    addQuad(list, {0, 0, 16, 16}, c.under);
    addQuad(list, {-2, -2, 20, 20}, c.coverColour, c.cover);  // reaching past the edges still covers
    addQuad(list, {4, 4, 2, 2}, red);                         // drawn over the cover
    device->draw(list, {1, 1, 1, 1});
    const Rgba corner = pixelAt(*device, 12, 12), mark = pixelAt(*device, 5, 5);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(corner[k], c.cornerPixel[k], 2) << c.name << " channel " << k;
      EXPECT_EQ(mark[k], c.markPixel[k]) << c.name << " channel " << k;
    }
  }
}

TEST(RenderDeviceTest, PicturesAreMadeOnceAtTheSizeTheyAreDrawnAt) {
  // Columns of one pixel, black and white: averaged down they are a flat grey wherever they
  // land, where sampling them every frame would pick stripes.
  std::vector<std::uint8_t> stripes;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const std::uint8_t v = x % 2 ? 255 : 0;
      stripes.insert(stripes.end(), {v, v, v, 255});
    }
  const testsupport::TempDir dir("render");
  const std::string path = writePng(dir, "stripes.png", 12, 12, stripes, true);
  auto device = makeDevice(16, 16);
  std::string error;
  const engine::TextureId tex = device->loadTexture(path, nullptr, nullptr, &error);
  ASSERT_NE(tex, 0u) << error;
  EXPECT_EQ(device->textureState(tex)->width, 0);  // nothing decoded before it is drawn

  DrawList small;
  addQuad(small, {0, 0, 5, 5}, {1, 1, 1, 1}, tex);
  device->draw(small, {1, 0, 0, 1});
  EXPECT_EQ(device->textureState(tex)->width, 5);
  EXPECT_EQ(device->textureState(tex)->height, 5);
  for (int x = 0; x < 5; ++x) {
    double white = 0;  // of the 2.4 columns this pixel covers
    for (int column = 0; column < 12; ++column)
      if (column % 2) white += std::max(0.0, std::min(column + 1.0, 2.4 * (x + 1)) - std::max<double>(column, 2.4 * x));
    EXPECT_NEAR(pixelAt(*device, x, 2)[0], 255 * white / 2.4, 1.5) << "column " << x;
  }

  // Drawn much larger it is made again at once (on a worker: it shows once ready).
  DrawList large;
  addQuad(large, {0, 0, 12, 12}, {1, 1, 1, 1}, tex);
  device->draw(large, {1, 0, 0, 1});
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(tex)->width, 12);
  device->draw(large, {1, 0, 0, 1});
  EXPECT_EQ(pixelAt(*device, 0, 5)[0], 0);
  EXPECT_EQ(pixelAt(*device, 1, 5)[0], 255);

  // A short spell at another size keeps the texture; a size that holds gets its own.
  DrawList medium;
  addQuad(medium, {0, 0, 6, 6}, {1, 1, 1, 1}, tex);
  for (int frame = 0; frame < 5; ++frame) device->draw(medium, {1, 0, 0, 1});
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(tex)->width, 12);
  for (int frame = 0; frame < 30; ++frame) device->draw(medium, {1, 0, 0, 1});
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(tex)->width, 6);
}

TEST(RenderDeviceTest, SmallPictureDrawnLargeIsInterpolatedOnceWhenUpright) {
  // Black beside white, drawn 20 times as wide: interpolated once, the step becomes a ramp.
  const std::vector<std::uint8_t> pair = {0, 0, 0, 255, 255, 255, 255, 255};
  auto device = makeDevice(40, 8);
  const engine::TextureId tex = device->createTexture(2, 1, pair.data());
  DrawList upright;
  addQuad(upright, {0, 0, 40, 8}, {1, 1, 1, 1}, tex);
  for (int frame = 0; frame < 25; ++frame) device->draw(upright, {0, 0, 0, 1});
  device->finishPendingTextures();
  device->draw(upright, {0, 0, 0, 1});
  EXPECT_EQ(device->textureState(tex)->width, 40);
  EXPECT_EQ(device->textureState(tex)->height, 8);
  EXPECT_EQ(pixelAt(*device, 0, 4)[0], 0);
  EXPECT_NEAR(pixelAt(*device, 20, 4)[0], 128, 8);
  EXPECT_EQ(pixelAt(*device, 39, 4)[0], 255);

  // Turned, its triangles are drawn at many scales: it stays at its own size.
  const engine::TextureId turned = device->createTexture(2, 1, pair.data());
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  Vertex v[4];
  const Vec2 corner[4] = {{-15, 3}, {-15, -3}, {15, -3}, {15, 3}};
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i)
    v[i] = {{20 + c * corner[i].x - s * corner[i].y, 4 + s * corner[i].x + c * corner[i].y}, uv[i], {1, 1, 1, 1}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  DrawList list;
  list.add(turned, v, 4, idx, 6);
  for (int frame = 0; frame < 25; ++frame) device->draw(list, {0, 0, 0, 1});
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(turned)->width, 2);

  // Sliced: a corner drawn at half size beside a middle stretched ten times. Made for the
  // middle, the corner would be shrunk twenty times from it: it stays at its own size.
  std::vector<std::uint8_t> grey(16 * 16 * 4, 128);
  const engine::TextureId sliced = device->createTexture(16, 16, grey.data());
  auto addPart = [&](DrawList& l, Rect r, float u0, float u1) {
    const Vertex p[4] = {{{r.x, r.y + r.h}, {u0, 0}, {1, 1, 1, 1}},
                         {{r.x, r.y}, {u0, 1}, {1, 1, 1, 1}},
                         {{r.x + r.w, r.y}, {u1, 1}, {1, 1, 1, 1}},
                         {{r.x + r.w, r.y + r.h}, {u1, 0}, {1, 1, 1, 1}}};
    l.add(sliced, p, 4, idx, 6);
  };
  DrawList slices;
  addPart(slices, {0, 0, 2, 8}, 0, 0.25f);      // 4 texels in 2 pixels
  addPart(slices, {2, 0, 40, 8}, 0.25f, 0.5f);  // 4 texels in 40 pixels
  for (int frame = 0; frame < 25; ++frame) device->draw(slices, {0, 0, 0, 1});
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(sliced)->width, 16);
}

TEST(RenderDeviceTest, ScaledEdgesKeepTheirColourAndFadeOut) {
  // Opaque red beside transparent black: the averaged edge pixel is half-transparent red,
  // not a dark half-red.
  std::vector<std::uint8_t> half;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      if (x < 2) half.insert(half.end(), {255, 0, 0, 255});
      else half.insert(half.end(), {0, 0, 0, 0});
    }
  auto device = makeDevice(4, 4);
  const engine::TextureId tex = device->createTexture(4, 2, half.data());
  DrawList list;
  addQuad(list, {0, 0, 3, 1}, {1, 1, 1, 1}, tex);  // 4 texels into 3 pixels: the middle one mixes
  for (int frame = 0; frame < 25; ++frame) device->draw(list, {1, 1, 1, 1});
  device->finishPendingTextures();
  device->draw(list, {1, 1, 1, 1});
  ASSERT_EQ(device->textureState(tex)->width, 3);
  EXPECT_EQ(pixelAt(*device, 0, 0), (Rgba{255, 0, 0, 255}));
  const Rgba edge = pixelAt(*device, 1, 0);
  EXPECT_NEAR(edge[0], 255, 3);
  EXPECT_NEAR(edge[1], 128, 3);
  EXPECT_NEAR(edge[2], 128, 3);
  EXPECT_EQ(pixelAt(*device, 2, 0), (Rgba{255, 255, 255, 255}));
}

TEST(RenderDeviceTest, APictureDrawnLargerThanItsTexelsFadesWithoutADarkRim) {
  // Two opaque white texels and two transparent black ones drawn four times as large over
  // white, sampled between texels before a copy at that size is made: white everywhere, on
  // our raster and on a GL (straight alpha gave 227, 195, 195, 227 across the fade).
  const std::vector<std::uint8_t> texels = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  auto expectWhite = [&](SdlRenderDevice& device, int tolerance) {
    const engine::TextureId tex = device.createTexture(4, 1, texels.data());
    DrawList list;
    addQuad(list, {0, 0, 16, 4}, {1, 1, 1, 1}, tex);
    device.draw(list, {1, 1, 1, 1});
    ASSERT_EQ(device.textureState(tex)->width, 4) << "drawn from its own texels";
    for (int x = 0; x < 16; ++x) {
      const Rgba p = pixelAt(device, x, 2);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 255, tolerance) << "pixel " << x;
    }
  };
  {
    SCOPED_TRACE("our raster");
    expectWhite(*makeDevice(16, 4), 0);
  }
  onGpuDevices(16, 4, 1, [&](SdlRenderDevice* const* d) { expectWhite(*d[0], 1); });
}

/// A rectangle turned by `degrees` about its centre, drawn as the engine draws turned pictures.
void addTurnedQuad(DrawList& list, Rect r, float degrees, Color color, engine::TextureId texture) {
  const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
  const Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
  const Vec2 corner[4] = {{-r.w / 2, r.h / 2}, {-r.w / 2, -r.h / 2}, {r.w / 2, -r.h / 2}, {r.w / 2, r.h / 2}};
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {{centre.x + c * corner[i].x - s * corner[i].y, centre.y + s * corner[i].x + c * corner[i].y}, uv[i], color};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  list.add(texture, v, 4, idx, 6);
}

std::vector<std::uint8_t> screen(SdlRenderDevice& device) {
  std::vector<std::uint8_t> p;
  const Vec2 size = device.outputSize();
  EXPECT_TRUE(device.readPixels({0, 0, size.x, size.y}, p));
  return p;
}

TEST(RenderDeviceTest, APictureWhoseRowsAreEachOneColourIsKeptOneTexelWideAndDrawsTheSame) {
  // A sky's gradient and a veil over the whole screen: rows of one colour each, half of them
  // translucent. From the file it is made one texel wide; the same pixels given as pixels are
  // made at the drawn size. Both draw the same over a picture that shows through.
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x)
      rows.insert(rows.end(), {std::uint8_t(30 * y), std::uint8_t(200 - 20 * y), 90, std::uint8_t(y < 4 ? 255 : 128)});
  const testsupport::TempDir dir("render");
  const std::string path = writePng(dir, "gradient.png", 4, 8, rows, true);
  for (const Vec2 size : {Vec2{40, 30}, Vec2{30, 40}}) {
    auto draw = [&](bool fromFile) {
      auto device = makeDevice(static_cast<int>(size.x), static_cast<int>(size.y));
      std::string error;
      const engine::TextureId tex =
          fromFile ? device->loadTexture(path, nullptr, nullptr, &error) : device->createTexture(4, 8, rows.data());
      EXPECT_NE(tex, 0u) << error;
      const auto under = redOverBlue();
      DrawList list;
      addQuad(list, {0, 0, size.x, size.y}, {1, 1, 1, 1}, device->createTexture(4, 4, under.data()));
      addQuad(list, {1, 2, size.x - 3, size.y - 5}, {1, 1, 1, 1}, tex);
      device->draw(list, {0, 0, 0, 1});
      if (fromFile) {
        EXPECT_EQ(device->textureState(tex)->width, 1);
        EXPECT_EQ(device->textureState(tex)->height, static_cast<int>(size.y) - 5);
      }
      return screen(*device);
    };
    const std::vector<std::uint8_t> kept = draw(true), made = draw(false);
    ASSERT_EQ(kept.size(), made.size());
    int most = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) most = std::max(most, std::abs(kept[i] - made[i]));
    EXPECT_LE(most, 1) << size.x << "x" << size.y;
  }
}

TEST(RenderDeviceTest, DrawingOnlyWhatChangedGivesTheSamePixelsAsDrawingEverything) {
  // Frames of a small scene: a background picture, a moving translucent sprite, a turning
  // one, one scaled by SDL's blitter, a label that changes, a cover that comes and goes.
  // A screen large enough that each frame's changes are a small part of it.
  auto kept = makeDevice(320, 200);
  auto whole = makeDevice(320, 200);
  std::vector<std::uint8_t> gradient, spot, label;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) gradient.insert(gradient.end(), {std::uint8_t(x * 2), std::uint8_t(y * 3), 90, 255});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      spot.insert(spot.end(), {250, std::uint8_t(x * 25), std::uint8_t(y * 25), std::uint8_t(80 + x * 17)});
  label = solid(12, 6, {255, 255, 255, 200});
  std::vector<std::uint8_t> checks;  // fine detail, where a shifted sample shows
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) checks.insert(checks.end(), {std::uint8_t((x + y) % 2 ? 255 : 0), 100, 50, 255});
  struct Textures {
    engine::TextureId bg, spot, label, checks;
  };
  auto make = [&](SdlRenderDevice& d) {
    return Textures{d.createTexture(96, 64, gradient.data()), d.createTexture(10, 10, spot.data()),
                    d.createTexture(12, 6, label.data()), d.createTexture(30, 30, checks.data())};
  };
  const Textures k = make(*kept), w = make(*whole);
  auto frame = [](const Textures& t, int n) {
    DrawList list;
    addQuad(list, {0, 0, 320, 200}, {1, 1, 1, 1}, t.bg);
    addQuad(list, {5.0f + n * 3, 10, 10, 10}, {1, 1, 1, 0.8f}, t.spot);                     // moves, 1:1
    addQuad(list, {40, 30, 13.0f + (n % 3), 11.0f + (n % 2)}, {1, 1, 1, 1}, t.spot);        // scaled blits
    addTurnedQuad(list, {60, 8, 20, 14}, static_cast<float>(n * 7), {1, 1, 1, 1}, t.spot);  // turns
    if (n % 4 < 2) addQuad(list, {70, 40, 12, 6}, {1, 1, 1, 1}, t.label);                   // comes and goes
    if (n == 6) addQuad(list, {0, 0, 320, 200}, {0.2f, 0.4f, 0.6f, 1});                     // covers all
    if (n % 5 == 0) addQuad(list, {20, 45, 30, 8}, {1, 0, 0, 0.5f});
    addQuad(list, {100, 100, 26, 26}, {1, 1, 1, 1}, t.checks);  // still, but scaled down by SDL
    addQuad(list, {95.0f + n, 110, 4, 4}, {0, 0, 1, 1});        // crossing its edge
    return list;
  };
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    if (n == 8) {  // the label's pixels change
      label = solid(12, 6, {0, 255, 0, 255});
      kept->updateTexture(k.label, label.data());
      whole->updateTexture(w.label, label.data());
    }
    // Textures remade at a new size go in at the same frame on both.
    kept->finishPendingTextures();
    whole->finishPendingTextures();
    kept->draw(frame(k, n), {0, 0, 0, 1});
    whole->invalidate();
    whole->draw(frame(w, n), {0, 0, 0, 1});
    const auto a = screen(*kept), b = screen(*whole);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) differing += std::memcmp(&a[i], &b[i], 4) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(kept->presentedLastFrame());
  }
  // The same frame again changes nothing: nothing is drawn or presented.
  kept->draw(frame(k, 11), {0, 0, 0, 1});
  EXPECT_FALSE(kept->presentedLastFrame());
}

TEST(RenderDeviceTest, LayersThatStayAsTheyAreAreCopiedFromAKeptPictureWithTheSamePixels) {
  // A reward card's screen: a scene under a large picture that turns every third frame, and
  // an opaque card over them. The scene is composited once into a kept picture and copied
  // where it shows; a layer of it that moves (an animal breathing) or comes is drawn into it
  // again where it changed, under the card too, in a frame where the picture turns or in one
  // where little else changes. The pixels are those of every frame drawn whole, on our raster
  // and on a GL.
  std::vector<std::uint8_t> gradient, spot;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) gradient.insert(gradient.end(), {std::uint8_t(x * 5), std::uint8_t(y * 7), 90, 255});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      spot.insert(spot.end(), {250, std::uint8_t(x * 25), std::uint8_t(y * 25), std::uint8_t(80 + x * 17)});
  auto frame = [](std::pair<engine::TextureId, engine::TextureId> t, int n) {
    DrawList list;
    addQuad(list, {0, 0, 160, 120}, {1, 1, 1, 1}, t.first);
    addQuad(list, {30, 20, 40, 40}, {1, 1, 1, 0.7f}, t.second);
    addQuad(list, {n >= 25 ? 52.0f : 50.0f, 50, 30, 30}, {1, 1, 1, 1}, t.second);  // moves, under the card too
    if (n >= 31) addQuad(list, {100, 10, 20, 20}, {0.9f, 0.9f, 0.1f, 0.6f});       // comes
    addQuad(list, {0, 90, 160, 30}, {0.1f, 0.2f, 0.9f, 0.4f});
    addTurnedQuad(list, {20, 10, 120, 100}, static_cast<float>(n / 3 * 9), {1, 1, 1, 0.5f},
                  t.second);                                                      // turns in steps
    addQuad(list, {n == 38 ? 64.0f : 60.0f, 40, 40, 40}, {1, 1, 1, 1}, t.first);  // an opaque card over it, moved once
    return list;
  };
  auto play = [&](SdlRenderDevice& kept, SdlRenderDevice& whole) {
    auto make = [&](SdlRenderDevice& d) {
      return std::make_pair(d.createTexture(48, 32, gradient.data()), d.createTexture(10, 10, spot.data()));
    };
    const auto k = make(kept), w = make(whole);
    for (int n = 0; n < 45; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      kept.finishPendingTextures();
      whole.finishPendingTextures();
      kept.draw(frame(k, n), {0, 0, 0, 1});
      whole.invalidate();
      whole.draw(frame(w, n), {0, 0, 0, 1});
      ASSERT_EQ(screen(kept), screen(whole));
      if (n >= 12) {  // its pictures made at their sizes
        EXPECT_EQ(kept.keptItems(), n >= 31 ? 5u : 4u) << "all under the turning picture";
      }
    }
  };
  {
    SCOPED_TRACE("our raster");
    play(*makeDevice(160, 120), *makeDevice(160, 120));
  }
  onGpuDevices(160, 120, 2, [&](SdlRenderDevice* const* d) { play(*d[0], *d[1]); });
}

TEST(RenderDeviceTest, ATurnedPictureIsDrawnWholeOutToTheCircleItsContentFitsIn) {
  // A disc, and one texel at its square's diagonal, drawn turned three times as large as its
  // texels: what it draws is cut to the circle its content fits in, and that circle must hold
  // what the filter takes from beyond its edge. The same picture with its corners all but
  // transparent (a circle through them) draws the same pixels, within one level.
  std::vector<std::uint8_t> disc(40 * 40 * 4, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const float dx = x + 0.5f - 20, dy = y + 0.5f - 20;
      if (dx * dx + dy * dy < 12 * 12 || (x == 33 && y == 33))
        std::memcpy(&disc[(y * 40 + x) * 4],
                    std::array<std::uint8_t, 4>{250, std::uint8_t(x * 6), std::uint8_t(y * 6), 255}.data(), 4);
    }
  std::vector<std::uint8_t> cornered = disc;
  for (const int at : {0, 39, 39 * 40, 40 * 40 - 1}) cornered[at * 4 + 3] = 1;
  auto play = [&](SdlRenderDevice& a, SdlRenderDevice& b) {
    const engine::TextureId ta = a.createTexture(40, 40, disc.data()), tb = b.createTexture(40, 40, cornered.data());
    for (const float degrees : {45.0f, 30.0f, 135.0f, 200.0f, 7.0f}) {
      SCOPED_TRACE(std::to_string(degrees) + " degrees");
      for (auto [device, tex] : {std::pair{&a, ta}, std::pair{&b, tb}}) {
        DrawList list;
        addTurnedQuad(list, {40, 40, 120, 120}, degrees, {1, 1, 1, 1}, tex);
        device->finishPendingTextures();
        device->draw(list, {0.1f, 0.2f, 0.3f, 1});
      }
      const auto pa = screen(a), pb = screen(b);
      int far = 0;
      for (std::size_t i = 0; i < pa.size(); ++i) far += std::abs(pa[i] - pb[i]) > 1;
      EXPECT_EQ(far, 0);
    }
  };
  {
    SCOPED_TRACE("our raster");
    play(*makeDevice(200, 200), *makeDevice(200, 200));
  }
  onGpuDevices(200, 200, 2, [&](SdlRenderDevice* const* d) { play(*d[0], *d[1]); });
}

TEST(RenderDeviceTest, APictureDrawnAHairOffItsSizeLandsOnWholePixelsAndChangesOnlyWithThem) {
  // An animal breathing: its picture a little larger each frame. Drawn on whole pixels it
  // shows its own texels one to one, and a frame that moves none of its edges past a pixel
  // centre changes nothing, so nothing is drawn.
  std::vector<std::uint8_t> checks;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x)
      checks.insert(checks.end(), {std::uint8_t(x * 4), std::uint8_t((x + y) % 2 ? 255 : 0), std::uint8_t(y * 5), 255});
  auto device = makeDevice(80, 70);
  const engine::TextureId tex = device->createTexture(60, 50, checks.data());
  auto frame = [&](float grown) {
    DrawList list;
    addQuad(list, {10.2f - grown / 2, 9.8f - grown / 2, 60 + grown, 50 + grown}, {1, 1, 1, 1}, tex);
    device->draw(list, {0, 0, 0, 1});
  };
  frame(0.1f);
  ASSERT_TRUE(device->presentedLastFrame());
  // Top-left texel at (10, 10) from the top-left: engine y 9.8 + 50 rounds to 60, 10 from the top.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{59, 0}, std::pair{0, 49}, std::pair{31, 17}}) {
    const std::uint8_t* t = &checks[(static_cast<std::size_t>(y) * 60 + x) * 4];
    EXPECT_EQ(pixelAt(*device, 10 + x, 70 - 10 - 50 + (49 - y)), (Rgba{t[0], t[1], t[2], 255})) << x << "," << y;
  }
  frame(0.3f);
  EXPECT_FALSE(device->presentedLastFrame()) << "no edge crossed a pixel";
  frame(1.2f);
  EXPECT_TRUE(device->presentedLastFrame());
  // Held at that size, it keeps its picture: about one to one, it is as sharp.
  for (int n = 0; n < 30; ++n) frame(1.2f);
  device->finishPendingTextures();
  EXPECT_EQ(device->textureState(tex)->width, 60);
}

TEST(RenderDeviceTest, WhatAnOpaquePartOfAPictureHidesIsLeftOutAndTheRestShows) {
  // A frame of 48 x 48 texels: opaque grey inside, see-through at its rim; a red square moves
  // under it from the open rim to under the middle and out. Drawn where it changed, on a
  // screen kept from frame to frame, each frame is the frame drawn whole, and shows the
  // square only where the frame lets it through.
  std::vector<std::uint8_t> frame;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool rim = x < 6 || x >= 42 || y < 6 || y >= 42;
      frame.insert(frame.end(), {120, 120, 120, std::uint8_t(rim ? 0 : 255)});
    }
  auto kept = makeDevice(64, 64);
  auto whole = makeDevice(64, 64);
  const engine::TextureId k = kept->createTexture(48, 48, frame.data()), w = whole->createTexture(48, 48, frame.data());
  // Turned, what hides is an upright rectangle inside its turned middle.
  auto list = [](engine::TextureId tex, int n, float alpha, float degrees = 0) {
    DrawList l;
    addQuad(l, {0, 0, 64, 64}, {0, 0, 1, 1});
    addQuad(l, {2.0f + n * 5, 30, 8, 8}, {1, 0, 0, 1});
    if (degrees != 0) addTurnedQuad(l, {8, 8, 48, 48}, degrees, {1, 1, 1, alpha}, tex);
    else addQuad(l, {8, 8, 48, 48}, {1, 1, 1, alpha}, tex);
    return l;
  };
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const float alpha = n == 9 ? 0.5f : 1;  // faded, it hides nothing
    const float degrees = n % 3 == 2 ? static_cast<float>(n * 3 - 12) : 0;
    kept->draw(list(k, n, alpha, degrees), {0, 0, 0, 1});
    whole->invalidate();
    whole->draw(list(w, n, alpha, degrees), {0, 0, 0, 1});
    EXPECT_EQ(screen(*kept), screen(*whole));
  }
  // Moved from under the middle to under the middle, the square changes nothing that shows:
  // nothing is drawn or presented, turned too.
  for (const float degrees : {0.0f, 11.0f}) {
    kept->draw(list(k, 4, 1, degrees), {0, 0, 0, 1});
    kept->draw(list(k, 5, 1, degrees), {0, 0, 0, 1});
    EXPECT_FALSE(kept->presentedLastFrame()) << degrees << " degrees";
  }
  // Turned 11 degrees, over the square: grey where its middle is, the blue behind and the
  // square through its rim and around it, never a pixel left undrawn (on a new screen, where
  // nothing was drawn before).
  auto fresh = makeDevice(64, 64);
  fresh->draw(list(fresh->createTexture(48, 48, frame.data()), 4, 1, 11), {0, 0, 0, 1});
  const float c = std::cos(11 * 3.14159265f / 180), s = std::sin(11 * 3.14159265f / 180);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float dx = x + 0.5f - 32, dy = y + 0.5f - 32;                   // from the centre (y up, as read back)
      const float tx = 24 + c * dx + s * dy, ty = 24 - (-s * dx + c * dy);  // texels, from the top
      const float inside = std::min({tx - 6, 42 - tx, ty - 6, 42 - ty});    // < 0: in the rim or out
      const Rgba p = pixelAt(*fresh, x, y);
      if (inside > 1.5f) {
        EXPECT_EQ(p, (Rgba{120, 120, 120, 255})) << x << "," << y;
      } else if (inside < -1.5f) {
        EXPECT_TRUE(p == (Rgba{0, 0, 255, 255}) || p == (Rgba{255, 0, 0, 255})) << x << "," << y;
      }
    }
  kept->draw(list(k, 1, 1), {0, 0, 0, 1});  // the square at x 7..15: half under the rim
  EXPECT_EQ(pixelAt(*kept, 10, 32), (Rgba{255, 0, 0, 255})) << "through the rim";
  EXPECT_EQ(pixelAt(*kept, 14, 32), (Rgba{120, 120, 120, 255})) << "under the middle";
  EXPECT_EQ(pixelAt(*kept, 40, 32), (Rgba{120, 120, 120, 255}));
  EXPECT_EQ(pixelAt(*kept, 60, 60), (Rgba{0, 0, 255, 255}));
}

TEST(RenderDeviceTest, WindowOpenedAtTheFirstDrawShowsThatFrameWhole) {
  // Textures loaded and made before the window is there; the first draw opens it (once) and
  // shows every picture, a PNG's decoded while the window was being made.
  const testsupport::TempDir dir("render");
  const std::string path = writePng(dir, "red_over_blue.png", 4, 4, redOverBlue(), true);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = nullptr;
  int opened = 0;
  {
    auto device = SdlRenderDevice::createOpeningAtFirstDraw(40, 30, [&](std::string* error) {
      ++opened;
      window = SDL_CreateWindow("render test", 0, 0, 40, 30, 0);
      return window ? SdlRenderDevice::makeRenderer(window, false, error) : platform::SdlRendererPtr();
    });
    EXPECT_EQ(device->outputSize(), (Vec2{40, 30}));
    std::string error;
    const engine::TextureId file = device->loadTexture(path, nullptr, nullptr, &error);
    ASSERT_NE(file, 0u) << error;
    const auto px = redOverBlue();
    const engine::TextureId made = device->createTexture(4, 4, px.data());
    ASSERT_NE(made, 0u);
    std::vector<std::uint8_t> rgba;
    EXPECT_FALSE(device->readPixels({0, 0, 1, 1}, rgba)) << "nothing drawn yet";
    EXPECT_EQ(opened, 0);

    DrawList list;
    addQuad(list, {0, 0, 10, 10}, {1, 1, 0, 1});
    addQuad(list, {20, 10, 8, 8}, {1, 1, 1, 1}, file);
    addQuad(list, {30, 10, 4, 4}, {1, 1, 1, 1}, made);
    device->draw(list, {0, 0, 1, 1});
    ASSERT_TRUE(device->isOpen()) << device->openError();
    EXPECT_TRUE(device->presentedLastFrame());
    EXPECT_EQ(device->textureState(file)->height, 8);
    EXPECT_EQ(pixelAt(*device, 5, 5), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 21, 16), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 21, 11), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*device, 31, 13), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 35, 25), (Rgba{0, 0, 255, 255}));
    device->draw(list, {0, 0, 1, 1});
    EXPECT_EQ(opened, 1);
  }
  SDL_DestroyWindow(window);

  // A window that cannot open: nothing is presented, the reason is kept, and it is not tried
  // again every frame.
  opened = 0;
  auto device = SdlRenderDevice::createOpeningAtFirstDraw(40, 30, [&](std::string* error) {
    ++opened;
    *error = "no display here";
    return platform::SdlRendererPtr();
  });
  DrawList list;
  addQuad(list, {0, 0, 10, 10}, {1, 1, 0, 1});
  device->draw(list, {0, 0, 1, 1});
  device->draw(list, {0, 0, 1, 1});
  EXPECT_FALSE(device->isOpen());
  EXPECT_FALSE(device->presentedLastFrame());
  EXPECT_EQ(device->openError(), "no display here");
  EXPECT_EQ(opened, 1);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

/// Keeps every worker of the shared queue busy until released (or a few seconds have passed):
/// a picture to be made waits behind them, as behind a slow decode.
class BusyWorkers {
 public:
  BusyWorkers() {
    platform::WorkQueue& queue = platform::WorkQueue::shared();
    for (unsigned i = 0; i < queue.threadCount(); ++i)
      jobs_.push_back(queue.submit([this] {
        ++started_;
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
        ++left_;
      }));
    while (started_ < queue.threadCount()) std::this_thread::yield();
  }
  ~BusyWorkers() {
    release();
    for (auto& job : jobs_) job.wait();
  }
  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    free_.notify_all();
  }
  /// Some worker is free again (released, or tired of waiting).
  bool anyFree() const { return left_ > 0; }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool released_ = false;
  std::atomic<unsigned> started_{0}, left_{0};
  std::vector<std::future<void>> jobs_;
};

TEST(RenderDeviceTest, APictureStillBeingMadeIsDrawnByALaterFrameAndReadBackWhole) {
  // A window's frame waits a few milliseconds at most for a picture being decoded: without it
  // the frame shows what is under it, a later frame draws it in with nothing missing around
  // it, and a frame read back (a screenshot, a share picture) waits for it. A headless run
  // waits for its pictures, so that it draws the same every time.
  const testsupport::TempDir dir("render");
  const std::string path = writePng(dir, "red_over_blue.png", 4, 4, redOverBlue(), true);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  auto scene = [](engine::TextureId picture) {
    DrawList list;
    addQuad(list, {0, 0, 40, 30}, {0, 1, 0, 1});
    addQuad(list, {10, 10, 8, 8}, {1, 1, 1, 1}, picture);
    addQuad(list, {14, 14, 8, 8}, {1, 1, 1, 0.5f});  // over part of it
    return list;
  };
  // What the frame is with every picture in it.
  auto reference = makeDevice(40, 30);
  std::string error;
  reference->draw(scene(reference->loadTexture(path, nullptr, nullptr, &error)), {0, 0, 0, 1});
  const std::vector<std::uint8_t> whole = screen(*reference);
  ASSERT_EQ(pixelAt(*reference, 11, 16), (Rgba{255, 0, 0, 255}));

  SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 40, 30, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto device = SdlRenderDevice::createForWindow(window, false, &error);
    ASSERT_TRUE(device) << error;
    device->draw(scene(0), {0, 0, 0, 1});  // the window's first frame is on screen
    {
      SCOPED_TRACE("drawn by a later frame");
      const engine::TextureId late = device->loadTexture(path, nullptr, nullptr, &error);
      BusyWorkers busy;
      device->draw(scene(late), {0, 0, 0, 1});
      EXPECT_FALSE(busy.anyFree()) << "the frame waited for the picture";
      EXPECT_EQ(device->textureState(late)->width, 0) << "not made yet";
      busy.release();
      for (int frame = 0; frame < 500 && device->textureState(late)->width == 0; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        device->draw(scene(late), {0, 0, 0, 1});
      }
      ASSERT_EQ(device->textureState(late)->height, 8) << "drawn in at last";
      EXPECT_EQ(screen(*device), whole);
    }
    {
      SCOPED_TRACE("read back");
      const engine::TextureId late = device->loadTexture(path, nullptr, nullptr, &error);
      BusyWorkers busy;
      device->draw(scene(late), {0, 0, 0, 1});
      ASSERT_EQ(device->textureState(late)->width, 0);
      std::thread releaser([&busy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        busy.release();
      });
      EXPECT_EQ(screen(*device), whole);
      releaser.join();
    }
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);

  SCOPED_TRACE("headless");
  auto headless = makeDevice(40, 30);
  headless->draw(scene(0), {0, 0, 0, 1});
  const engine::TextureId waited = headless->loadTexture(path, nullptr, nullptr, &error);
  BusyWorkers busy;
  std::thread releaser([&busy] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    busy.release();
  });
  headless->draw(scene(waited), {0, 0, 0, 1});
  releaser.join();
  EXPECT_EQ(headless->textureState(waited)->height, 8);
  EXPECT_EQ(screen(*headless), whole);
}

TEST(RenderDeviceTest, BadInputGivesErrorsNamingTheFile) {
  auto device = makeDevice(8, 8);
  std::string error;
  EXPECT_EQ(device->loadTexture("/nonexistent/bucket.png", nullptr, nullptr, &error), 0u);
  EXPECT_NE(error.find("/nonexistent/bucket.png"), std::string::npos) << error;
  EXPECT_FALSE(device->savePng("/nonexistent/dir/shot.png", &error));
  EXPECT_NE(error.find("/nonexistent/dir/shot.png"), std::string::npos) << error;
  EXPECT_EQ(SdlRenderDevice::createHeadless(0, 10, &error), nullptr);
  EXPECT_NE(error.find("0x10"), std::string::npos) << error;
}

}  // namespace
