// Every label of every shipped scene, in each of the six languages of the game's texts, on the
// screen shapes we support: its text fits its rect (best fit included), as the tree dump says
// with the real text renderer's layout, and a label that fills itself from the texts shows one.
// The dialogs are opened as a player opens them: a tap on the menu's licence button, and on a
// locked tile of the choose scene. The test network's banner takes its strip, as in the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameWorld.h"
#include "engine/Node.h"
#include "engine/SceneLoader.h"
#include "game/GlobalObserver.h"
#include "platform/desktop/TestAdNetwork.h"
#include "platform/sdl/SdlText.h"
#include "support/TestSupport.h"

using namespace gametest;

namespace {

/// Keeps no pixels: only where the text goes matters here.
class NoTextures final : public engine::TextureFactory {
 public:
  engine::TextureId loadTexture(const std::string&, int*, int*, std::string* error) override {
    if (error) *error = "not here";
    return 0;
  }
  engine::TextureId createTexture(int, int, const std::uint8_t*) override { return next_++; }
  void updateTexture(engine::TextureId, const std::uint8_t*) override {}
  void destroyTexture(engine::TextureId) override {}

 private:
  engine::TextureId next_ = 1;
};

bool hasComponent(const Json& node, const char* type) {
  for (const Json& c : node["components"])
    if (c["type"] == type) return true;
  return false;
}

/// Lines naming the labels of a tree dump that do not fit, or that should show a text and do not.
std::vector<std::string> labelFailures(const Json& dump, const std::string& where) {
  std::vector<std::string> failures;
  for (const Json& n : dump["nodes"])
    for (const Json& c : n["components"]) {
      if (c["type"] != "Text") continue;
      const std::string path = n["path"], text = c.value("text", "");
      if (c.value("fits", true) == false)
        failures.push_back(where + ": '" + path + "' does not fit its rect: \"" + text + "\"");
      if (text.empty() && n["visible"] == true && hasComponent(n, "DLocalizeMe"))
        failures.push_back(where + ": '" + path + "' shows no text");
    }
  return failures;
}

/// The path of a locked animal tile, or "".
std::string lockedTile(const Json& dump) {
  for (const Json& n : dump["nodes"])
    for (const Json& c : n["components"])
      if (c["type"] == "Selector" && c["isLock"] == true) return n["path"];
  return "";
}

}  // namespace

TEST(LabelFitTest, EveryLabelFitsItsRectInEveryLanguageOnEveryScreenShape) {
  NoTextures textures;
  std::string error;
  const auto text = platform::SdlTextRenderer::create(std::string(MOOLARK_ASSET_DIR) + "/fonts", textures, &error);
  ASSERT_TRUE(text) << error;
  const int animal = GlobalStats::GlobalObserver::numeric_value;
  GlobalStats::GlobalObserver::numeric_value = 1;  // the game scene's cow

  std::vector<std::string> failures;
  for (const char* language : {"English", "Russian", "ChineseSimplified", "Japanese", "German", "Portuguese"}) {
    for (const engine::Vec2 size :
         {engine::Vec2{540, 960}, {1080, 2400}, {1080, 1080}, {1536, 2048}, {1920, 1080}, {2400, 1080}}) {
      testsupport::LogLines quiet;
      platform::TestAdNetwork ads(platform::TestAdMode::Fill, {});
      WorldOptions options;
      options.screen = size;
      options.language = language;
      options.services.text = text.get();
      options.services.ads = &ads;
      World w(Json{{"nodes", Json::array()}}, options);
      useShippedBuildList(w.runtime());
      const std::string shape =
          std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
      const struct {
        int scene;
        const char* what;
        const char* tap;    // what is tapped: a node, "locked tile" or nothing
        const char* shown;  // the dialog the tap opens
      } scenes[] = {{0, "policy", nullptr, nullptr},
                    {1, "menu", "Canvas/licence", "Canvas/LicencePopup/body"},
                    {1, "grown-ups' check", "Canvas/privacy", "ParentalGate/dialog"},
                    {2, "choose", "locked tile", "Canvas/popup/panel"},
                    {3, "game", nullptr, nullptr}};
      for (const auto& s : scenes) {
        const std::string where = std::string(s.what) + " in " + language + " at " + shape;
        ASSERT_TRUE(w.runtime().scenes().loadSceneNow(s.scene, &error)) << error;
        w.frames(2);
        if (s.tap && std::string(s.tap) == "locked tile") {
          const std::string tile = lockedTile(engine::dumpTree(w.runtime()));
          ASSERT_FALSE(tile.empty()) << where;
          w.tap(tile);
        } else if (s.tap) {
          w.tap(s.tap);
        }
        w.frames(2);
        if (s.shown) {
          EXPECT_TRUE(w.node(s.shown).activeInHierarchy()) << where << ": " << s.shown;
        }
        const auto found = labelFailures(engine::dumpTree(w.runtime()), where);
        failures.insert(failures.end(), found.begin(), found.end());
      }
    }
  }
  GlobalStats::GlobalObserver::numeric_value = animal;
  std::string report;
  for (const auto& f : failures) report += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " labels do not fit or show nothing:\n" << report;
}
