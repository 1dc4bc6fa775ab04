// The clock and the share card's time sit in pills: in every language the game writes them in,
// the longest time leaves room at both ends of the label box, which lies inside the pill.
#include <gtest/gtest.h>

#include <string>

#include "GameWorld.h"
#include "engine/Render.h"
#include "localisation/Localization.h"
#include "platform/sdl/SdlText.h"

namespace {

struct NoTextures : engine::TextureFactory {
  engine::TextureId loadTexture(const std::string&, int*, int*, std::string*) override { return 0; }
  engine::TextureId createTexture(int, int, const std::uint8_t*) override { return ++last; }
  void updateTexture(engine::TextureId, const std::uint8_t*) override {}
  void destroyTexture(engine::TextureId) override {}
  engine::TextureId last = 0;
};

/// The node at `path` in a scene file's tree.
const nlohmann::json* find(const nlohmann::json& nodes, const std::string& path) {
  const auto slash = path.find('/');
  for (const auto& n : nodes) {
    if (!n.contains("name") || n["name"] != path.substr(0, slash)) continue;  // an include has none
    if (slash == std::string::npos) return &n;
    return n.contains("children") ? find(n["children"], path.substr(slash + 1)) : nullptr;
  }
  return nullptr;
}

}  // namespace

TEST(TimePillTest, TheLongestTimeLeavesRoomAtBothEndsInEveryLanguage) {
  constexpr float kPadding = 24;  // canvas units: 8 dp each side
  const auto scene = gametest::shippedGameScene();
  NoTextures textures;
  std::string error;
  const auto renderer = platform::SdlTextRenderer::create(std::string(MOOLARK_ASSET_DIR) + "/fonts", textures, &error);
  ASSERT_TRUE(renderer) << error;
  const auto& mytime = Localization::inst.LocalizationDict.at("mytime");
  const struct {
    std::string path, text;
  } labels[] = {{"Canvas/gameMenu/upPanel_/clockText", "59:59"},
                {"Canvas/gameMenu/share_/card/mytime", mytime.EngBody + "59:59"},
                {"Canvas/gameMenu/share_/card/mytime", mytime.RuBody + "59:59"}};
  for (const auto& label : labels) {
    const nlohmann::json* node = find(scene["nodes"], label.path);
    ASSERT_NE(node, nullptr) << label.path;
    const float box = (*node)["rect"]["size"][0];
    engine::TextStyle style;
    style.wrap = false;
    for (const auto& c : (*node)["components"])
      if (c["type"] == "Text") {
        style.fontSize = c["fontSize"];
        style.bold = c.value("bold", false);
      }
    const auto laid = renderer->layout(label.text, style, {2000, 400}, 1);
    EXPECT_LE(laid->width + 2 * kPadding, box)
        << label.path << " '" << label.text << "' is " << laid->width << " units wide in a box of " << box;
  }
}
