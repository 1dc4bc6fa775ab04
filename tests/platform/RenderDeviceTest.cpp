// The SDL render device on its headless software target: draw lists in, pixels read back.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/sdl/SdlRenderer.h"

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

void addQuad(DrawList& list, Rect r, Color color, engine::TextureId texture = 0) {
  const Vertex v[4] = {{{r.x, r.y}, {0, 1}, color},
                       {{r.x + r.w, r.y}, {1, 1}, color},
                       {{r.x + r.w, r.y + r.h}, {1, 0}, color},
                       {{r.x, r.y + r.h}, {0, 0}, color}};
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  list.add(texture, v, 4, idx, 6);
}

std::unique_ptr<SdlRenderDevice> makeDevice(int w, int h) {
  std::string error;
  auto device = SdlRenderDevice::createHeadless(w, h, &error);
  EXPECT_TRUE(device) << error;
  return device;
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
  auto at = [&](int col, int row) { const std::size_t i = (row * 2 + col) * 4; return Rgba{p[i], p[i + 1], p[i + 2], p[i + 3]}; };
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
    v[i] = {{270 + cs * corner[i].x - sn * corner[i].y, 480 + sn * corner[i].x + cs * corner[i].y}, uv[i], {1, 1, 1, 1}};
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
  const std::string path = (std::filesystem::temp_directory_path() / "moolark_render_test.png").string();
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
  std::remove(path.c_str());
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
    DrawList list;
    addQuad(list, {0, 0, 10, 10}, {1, 1, 0, 1});
    device->draw(list, {0, 0, 1, 1});
    EXPECT_EQ(pixelAt(*device, 5, 5), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*device, 35, 25), (Rgba{0, 0, 255, 255}));
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RenderDeviceTest, DamagedPngPixelsAreLoggedOnceAtFirstDrawAndDrawNothing) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string damaged = (dir / "moolark_damaged.png").string();
  const std::string notPng = (dir / "moolark_not_a.png").string();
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
  std::remove(damaged.c_str());
  std::remove(notPng.c_str());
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
