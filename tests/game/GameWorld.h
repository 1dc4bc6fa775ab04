#pragma once
// A small game scene built in memory, with a runtime at 1080x1920 (canvas scale 1), for the
// game tests. The catalogue, the screen size and the language vary per test.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Runtime.h"

class MainController;
class Manager;
namespace engine {
class Node;
class Image;
}  // namespace engine
namespace platform {
class SdlPlatform;
}

namespace gametest {

using Json = nlohmann::json;

/// A hidden template node of the catalogue ("Catalogue/<name>").
Json templateNode(const std::string& name, Json components = Json::array(), Json children = Json::array());
/// A teat template with its relay on itself and a spray point at its tip.
Json teatTemplate(const std::string& name, float x, float y, int debuf = 5);
/// A catalogue entry; `objects` are (template name, peredBucket) pairs.
Json animalEntry(const std::vector<std::pair<std::string, bool>>& objects, std::vector<std::string> squirts,
                 std::string startTrack);

/// The game scene: SoundController (with `soundController` fields), Catalogue (Animals with
/// `entries` and `templates`), Canvas with controllers, gameMenu and its fixed nodes.
Json gameScene(Json entries, Json templates, Json soundController = Json::object());

struct WorldOptions {
  engine::Vec2 screen{1080, 1920};
  std::string language = "English";
  std::string dataDir;   // "" keeps preferences in memory
  std::string assetDir;  // "" is the built asset folder
  engine::RuntimeServices services;
};

class World {
 public:
  explicit World(const Json& scene, WorldOptions options = {});
  ~World();

  engine::Runtime& runtime() { return *runtime_; }
  /// Runs one frame of `dt` seconds.
  void frame(float dt = 1.0f / 60.0f);
  void frames(int n, float dt = 1.0f / 60.0f);
  /// The node at a path among the loaded scenes; fails the test when missing.
  engine::Node& node(const std::string& path);
  engine::Image& image(const std::string& path);
  /// A finger pressed on the centre of the node's rect, one frame, and lifted, one frame.
  void tap(const std::string& path);
  Manager& manager();
  MainController& mainController();

 private:
  std::unique_ptr<engine::Runtime> runtime_;
};

/// The shipped game scene as the game loads it.
Json shippedGameScene();
/// Opens `sdl` headless on the built assets with `dataDir` as its data folder (a game locks its
/// data folder: give each test one of its own); empty, or why it could not.
std::string openHeadless(platform::SdlPlatform& sdl, const std::string& dataDir);

/// A root node carrying the AdMobController, with `fields` for it.
Json adsControllerNode(Json fields = Json::object());
/// The shipped build list, so that scene loads by index reach the shipped scenes.
void useShippedBuildList(engine::Runtime& runtime);

/// Names of the children of `parent`, in sibling order.
std::vector<std::string> childNames(const engine::Node& parent);

}  // namespace gametest
