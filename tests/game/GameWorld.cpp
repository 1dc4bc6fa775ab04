/*
 * Builds small JSON scenes for the game tests and runs them, or the shipped scene, in a real
 * engine runtime. The entry and template helpers make the parts that gameScene joins into one
 * tree; a World then registers the component types and loads the tree in its constructor. After
 * that a test steps frames, looks up nodes by path and sends touches. A missing node or image
 * records a test failure and yields a placeholder, while a missing controller throws.
 */
#include "GameWorld.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"
#include "game/MainController.h"
#include "game/Manager.h"
#include "platform/sdl/SdlPlatform.h"

namespace gametest {

// The node starts inactive and has no rect; a caller that needs one adds it afterwards, as
// teatTemplate does.
Json templateNode(const std::string& name, Json components, Json children) {
  return {{"name", name}, {"active", false}, {"components", std::move(components)}, {"children", std::move(children)}};
}

// The component paths are absolute, so the result must be placed directly under the Catalogue
// node. The name "t1" gives the touch button Catalogue/t1 and the spray Catalogue/t1/spray.
Json teatTemplate(const std::string& name, float x, float y, int debuf) {
  const std::string path = "Catalogue/" + name;
  Json spray = {{"name", "spray"},
                {"rect", {{"anchorMin", {0.5, 0}}, {"anchorMax", {0.5, 0}}, {"pos", {0, 0}}, {"size", {10, 10}}}}};
  Json teat = templateNode(
      name,
      {{{"type", "Image"}},
       {{"type", "dugMoverHandler"}},
       {{"type", "DugController"}, {"touchButton", path}, {"spreyobj", path + "/spray"}, {"debuf", debuf}}},
      {spray});
  // With the pivot at the top centre, (x, y) is where the teat hangs from, measured from the
  // parent's lower-left corner. At (300, 900) it covers x 270 to 330 and y 740 to 900.
  teat["rect"] = {
      {"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0.5, 1}}, {"pos", {x, y}}, {"size", {60, 160}}};
  return teat;
}

// Object names are passed bare and get the Catalogue/ prefix here, so each must match the name of
// a template given to gameScene. Their order is kept.
Json animalEntry(const std::vector<std::pair<std::string, bool>>& objects, std::vector<std::string> squirts,
                 std::string startTrack) {
  // Starts as an explicit array so that an animal without objects gives an empty list, not null.
  Json list = Json::array();
  for (const auto& [name, lower] : objects) list.push_back({{"obj", "Catalogue/" + name}, {"peredBucket", lower}});
  return {{"AnimalObjects", list}, {"DilinkList", squirts}, {"startTrack", startTrack}};
}

// The entries become the Animals list and the templates become the children of Catalogue, where
// the entries' paths point. The sound controller is taken by value, so stamping its type leaves
// the caller's object alone.
Json gameScene(Json entries, Json templates, Json soundController) {
  // Anchors at opposite corners with zero extra size make a node fill its parent.
  const Json full = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"pos", {0, 0}}, {"size", {0, 0}}};
  soundController["type"] = "SoundController";
  // These paths must spell out the tree built below; renaming or moving a node there means
  // changing its path here too.
  Json manager = {{"type", "Manager"},
                  {"timeText", "Canvas/gameMenu/upPanel_/time"},
                  {"milkSplash", "Canvas/gameMenu/splash_/milkSplash"},
                  {"milkSplashAll", "Canvas/gameMenu/splash_"},
                  {"butcketIconFull", "Canvas/gameMenu/upPanel_/icon"},
                  {"bucketFull", "Canvas/gameMenu/bucket_/bucketFull"},
                  {"soundIcon", "Canvas/gameMenu/upPanel_/sound"},
                  {"bucket_", "Canvas/gameMenu/bucket_"},
                  {"bg_", "Canvas/gameMenu/bg_"},
                  {"splash_", "Canvas/gameMenu/splash_"},
                  {"upPanel_", "Canvas/gameMenu/upPanel_"},
                  {"share_", "Canvas/gameMenu/share_"},
                  {"mytime", "Canvas/gameMenu/share_/bg_share/mytime"},
                  {"backgroundImage", "Canvas/gameMenu/bg_"},
                  {"music_image", "Canvas/gameMenu/upPanel_/music"}};
  Json mainController = {
      {"type", "MainController"}, {"shareMenu", "Canvas/gameMenu/share_"}, {"gameMenu", "Canvas/gameMenu"}};
  Json splashTemplate = {{"name", "milkSplash"}, {"active", false}, {"components", {{{"type", "Image"}}}}};
  // Here bg_ comes last and share_ second, unlike the order checked on the shipped scene, so child
  // positions in this tree say nothing about the shipped layout.
  Json gameMenu = {
      {"name", "gameMenu"},
      {"rect", full},
      {"children",
       {{{"name", "other"}},
        {{"name", "share_"},
         {"active", false},
         {"rect", full},
         {"children",
          {{{"name", "bg_share"},
            {"rect", {{"pos", {0, 0}}, {"size", {300, 200}}}},
            {"children", {{{"name", "mytime"}, {"components", {{{"type", "Text"}}}}}}}}}}},
        {{"name", "upPanel_"},
         {"children",
          {{{"name", "icon"}, {"components", {{{"type", "Image"}}}}},
           {{"name", "time"}, {"components", {{{"type", "Text"}}}}},
           {{"name", "sound"}, {"components", {{{"type", "Image"}}}}},
           {{"name", "music"}, {"components", {{{"type", "Image"}}}}}}}},
        {{"name", "splash_"}, {"rect", full}, {"children", {splashTemplate}}},
        {{"name", "bucket_"}, {"children", {{{"name", "bucketFull"}, {"components", {{{"type", "Image"}}}}}}}},
        {{"name", "bg_"}, {"rect", full}, {"components", {{{"type", "Image"}}}}}}}};
  return {{"nodes",
           {{{"name", "Sound"}, {"components", {soundController}}},
            {{"name", "Catalogue"},
             {"components", {{{"type", "Animals"}, {"This_List", entries}}}},
             {"children", templates}},
            {{"name", "Canvas"},
             {"components", {{{"type", "Canvas"}, {"referenceResolution", {1080, 1920}}}}},
             {"children", {{{"name", "controllers"}, {"components", {mainController, manager}}}, gameMenu}}}}}};
}

// A scene that fails to load is recorded as a test failure, not thrown, so the constructor still
// finishes and the test body runs on.
World::World(const Json& scene, WorldOptions options) {
  engine::RuntimeConfig config;
  config.assetDir = options.assetDir.empty() ? std::string(MOOLARK_ASSET_DIR) : options.assetDir;
  config.dataDir = options.dataDir;
  config.screenSize = options.screen;
  config.language = options.language;
  runtime_ = std::make_unique<engine::Runtime>(config, options.services);
  // Registration comes before the load, which needs the types to build the components. The
  // registry is global and both calls repeat for every World, so they must bear being run again.
  engine::registerEngineTypes(engine::TypeRegistry::global());
  registerGameTypes(engine::TypeRegistry::global());
  std::string error;
  if (!runtime_->scenes().loadSceneFromJson(scene, "test-game.json", &error)) ADD_FAILURE() << error;
}

World::~World() = default;

void World::frame(float dt) { runtime_->runFrame(dt); }

void World::frames(int n, float dt) {
  for (int i = 0; i < n; ++i) frame(dt);
}

engine::Node& World::node(const std::string& path) {
  // Scenes are searched in loaded order and the first match wins when two hold the same path.
  for (engine::Scene* scene : runtime_->scenes().loadedScenes())
    if (engine::Node* n = scene->findPath(path)) return *n;
  ADD_FAILURE() << "no node at " << path;
  // The placeholder lets a test go on after the recorded failure. It is static, so changes made to
  // it last into later lookups.
  static engine::Node missing("missing");
  return missing;
}

engine::Image& World::image(const std::string& path) {
  auto* image = node(path).getComponent<engine::Image>();
  if (!image) {
    // When the node itself is missing, this adds a second failure to the one from node().
    ADD_FAILURE() << "no image at " << path;
    static engine::Image none;
    return none;
  }
  return *image;
}

void World::tap(const std::string& path) {
  // The centre is worked out once, so the release lands where the press did even if the node moves
  // in between.
  const engine::Rect r = node(path).worldRect();
  const engine::Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
  runtime_->input().pointer({engine::PointerInput::Type::Down, 0, centre});
  // Running a frame here puts the press and the release in separate frames; a tap therefore
  // advances the game by two.
  frame();
  runtime_->input().pointer({engine::PointerInput::Type::Up, 0, centre});
  frame();
}

// The instance is static, not tied to this World's runtime. Throwing ends the test at once, as
// there is no placeholder to hand back.
Manager& World::manager() {
  Manager* m = Manager::GetInstance();
  if (!m) throw std::runtime_error("no Manager instance");
  return *m;
}

MainController& World::mainController() {
  MainController* m = MainController::GetInstance();
  if (!m) throw std::runtime_error("no MainController instance");
  return *m;
}

// The type is always overwritten, but the unit ids are filled in only when their keys are absent;
// an id given as an empty string stays empty.
Json adsControllerNode(Json fields) {
  fields["type"] = "AdMobController";
  if (!fields.contains("bannerId")) fields["bannerId"] = "unit/banner";
  if (!fields.contains("interId")) fields["interId"] = "unit/inter";
  return {{"name", "AdMobController"}, {"components", {fields}}};
}

// Parsing throws if the file is absent or malformed, so the build list is then left as it was.
void useShippedBuildList(engine::Runtime& runtime) {
  std::ifstream in(std::string(MOOLARK_ASSET_DIR) + "/scenes/build.json");
  runtime.scenes().setBuildList(Json::parse(in)["scenes"].get<std::vector<std::string>>());
}

// Lists direct children only, in sibling order, as copies that stay valid after the nodes change.
std::vector<std::string> childNames(const engine::Node& parent) {
  std::vector<std::string> names;
  for (const auto& c : parent.children()) names.push_back(c->name());
  return names;
}

Json shippedGameScene() { return engine::readSceneFile(std::string(MOOLARK_ASSET_DIR) + "/scenes/game.json"); }

std::string openHeadless(platform::SdlPlatform& sdl, const std::string& dataDir) {
  platform::PlatformOptions options;
  options.headless = true;
  options.assetDir = MOOLARK_ASSET_DIR;
  options.dataDir = dataDir;
  std::string error;
  // An empty result means success, so a failure that left no message gets a fixed text and cannot
  // pass for one.
  return sdl.open(options, &error) ? std::string() : error.empty() ? "could not open" : error;
}

}  // namespace gametest
