// The toolbox demonstration scene run by the program, headless: buttons, a swipe and a sound
// from a replay, then the screenshot read back for the row of repeated sprites and the fitted
// label, and the tree dump for what the components did.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// At 540 x 960 the demonstration's canvas (720 units across the short side) draws a unit as
// 0.75 px; these are centres of its buttons in screen pixels, origin bottom-left.
constexpr int kThousandX = 364, kThousandY = 837;
constexpr int kPop2X = 51, kPop2Y = 687;

struct Pixels {
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, SDL_FreeSurface};
  /// RGB at (x, y), origin bottom-left.
  SDL_Color at(int x, int y) const {
    SDL_Color c{};
    const auto* row = static_cast<const Uint8*>(surface->pixels) + (surface->h - 1 - y) * surface->pitch;
    SDL_GetRGB(*reinterpret_cast<const Uint32*>(row + x * 4), surface->format, &c.r, &c.g, &c.b);
    return c;
  }
};

Pixels readPng(const fs::path& file) {
  Pixels p;
  if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
    p.surface.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(loaded);
  }
  return p;
}

const nlohmann::json* findNode(const nlohmann::json& tree, const std::string& path) {
  for (const auto& n : tree["nodes"])
    if (n["path"] == path) return &n;
  return nullptr;
}

nlohmann::json component(const nlohmann::json& tree, const std::string& path, const std::string& type) {
  if (const nlohmann::json* n = findNode(tree, path))
    for (const auto& c : (*n)["components"])
      if (c["type"] == type) return c;
  ADD_FAILURE() << "no " << type << " on " << path;
  return nlohmann::json::object();
}

TEST(ToolboxDemoTest, ShowsTheRepeatedRowTheFittedLabelTheCountTheSwipeAndTheSound) {
  testsupport::TempDir dir;
  const fs::path replay = dir.path / "input.jsonl", shot = dir.path / "demo.png", dump = dir.path / "tree.json";
  {
    std::ofstream out(replay);
    const auto line = [&](int frame, const char* type, int x, int y) {
      out << nlohmann::json{{"frame", frame}, {"type", type}, {"id", 0}, {"x", x}, {"y", y}}.dump() << '\n';
    };
    line(2, "down", kThousandX, kThousandY);
    line(3, "up", kThousandX, kThousandY);
    line(5, "down", kPop2X, kPop2Y);
    line(6, "up", kPop2X, kPop2Y);
    line(10, "down", 270, 300);  // a swipe down over the ground
    line(11, "move", 270, 200);
    line(12, "up", 270, 100);
  }
  ASSERT_EQ(testsupport::runProgram({MOOLARK_BINARY, "--headless", "--scene", "4", "--size", "540x960", "--data-dir",
                                     (dir.path / "data").string(), "--replay", replay.string(), "--frames", "60",
                                     "--screenshot", "60:" + shot.string(), "--dump-tree", dump.string()}),
            0);

  std::ifstream in(dump);
  const auto tree = nlohmann::json::parse(in);
  EXPECT_EQ(component(tree, "Canvas/panel/counter/value", "Text")["text"], "1000") << "counted to the button's number";
  EXPECT_EQ(component(tree, "Canvas/panel/swipes", "Text")["text"].get<std::string>().rfind("Swipe down: 200 px", 0),
            0u);
  EXPECT_EQ(component(tree, "Canvas/panel/fitted", "Text")["fontSize"], 84);
  EXPECT_EQ(component(tree, "Audio", "SoundManager")["sounds"], nlohmann::json::array({"s_pop2"}));
  int copies = 0;
  for (const auto& n : tree["nodes"]) copies += n["path"].get<std::string>().rfind("World/road/", 0) == 0;
  EXPECT_EQ(copies, 1000) << "a depth of 1 makes a thousand";

  const Pixels p = readPng(shot);
  ASSERT_TRUE(p.surface) << IMG_GetError();
  ASSERT_EQ(p.surface->w, 540);
  ASSERT_EQ(p.surface->h, 960);

  // Up the middle of the road the stones alternate with the grass between them. The nearest
  // stone reaches about 43 px up the screen; every band above it is a copy, each nearer the
  // horizon (at the screen's middle) than the last.
  const auto isStone = [&](int y) { return p.at(270, y).r > 200 && p.at(270, y).g > 170; };
  const auto isGrass = [&](int y) {
    const SDL_Color c = p.at(270, y);
    return c.g > c.r + 30 && c.g > c.b + 60;
  };
  EXPECT_TRUE(isStone(20)) << "the template's own stone";
  int bands = 0;
  bool inStone = false, sawGrass = false;
  for (int y = 50; y < 470; ++y) {
    if (isGrass(y)) sawGrass = true;
    if (isStone(y) && !inStone) ++bands;
    inStone = isStone(y);
  }
  EXPECT_GE(bands, 15) << "copies of the stone up the road";
  EXPECT_TRUE(sawGrass) << "gaps between the copies";
  const SDL_Color side = p.at(60, 200);
  EXPECT_GT(side.g, side.r + 30) << "grass beside the road";

  // The fitted label: its rect is 700 x 84 units at 222 units from the top, so 63 px high from
  // y = 730 to 793; its red ink spans most of that height, not the 7 px its scene size of 10
  // would draw.
  int top = -1, bottom = -1, left = 540, right = -1;
  for (int y = 700; y < 830; ++y)
    for (int x = 0; x < 540; ++x) {
      const SDL_Color c = p.at(x, y);
      if (c.r > 150 && c.g < 110 && c.b < 90) {
        if (bottom < 0) bottom = y;
        top = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  ASSERT_GE(bottom, 0) << "no label ink";
  EXPECT_GE(bottom, 725);
  EXPECT_LE(top, 800);
  EXPECT_GE(top - bottom, 40) << "glyphs about as tall as the rect";
  EXPECT_GE(right - left, 300);
}

}  // namespace
