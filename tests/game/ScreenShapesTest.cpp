// Every shipped scene on every screen shape a child holds, portrait and landscape, with and
// without the banner, measured from the program's own tree dump: every touch target at least
// 48 dp and apart, and on the game screen the whole animal below the top bar, every teat's
// milk falling into the pail, and in every scene the scenery from edge to edge (TreeDump.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TreeDump.h"
#include "support/TestSupport.h"

using treedump::Json;

namespace {

Json node(const std::string& path, float x, float y, float w, float h, Json components) {
  return {{"path", path},
          {"visible", true},
          {"rect", {{"x", x}, {"y", y}, {"w", w}, {"h", h}}},
          {"components", components}};
}

/// A 1000 x 1000 game screen: a 160 high top bar, an animal, one teat and a 360 px pail at x 320.
Json stageDump(float headTop, float dripX, float sceneryWidth) {
  const Json image = {{"type", "Image"}, {"sprite", "x"}};
  return {
      {"screen", {{"w", 1000}, {"h", 1000}}},
      {"nodes",
       {node("Canvas", 0, 0, 1000, 1000, {{{"type", "Canvas"}, {"referenceResolution", {1000, 1000}}}}),
        node("Canvas/c", 0, 0, 0, 0,
             {{{"type", "Manager"}, {"bucket_", "Canvas/m/pail"}, {"upPanel_", "Canvas/m/bar"}, {"bg_", "Canvas/m/bg"}},
              {{"type", "MainController"}, {"gameMenu", "Canvas/m"}}}),
        node("Canvas/m", 0, 0, 1000, 1000, Json::array()),
        node("Canvas/m/bg", 500 - sceneryWidth / 2, 0, sceneryWidth, 900, {{{"type", "Image"}, {"sprite", "bg/cow"}}}),
        node("Canvas/m/body", 100, 200, 800, 600, {{{"type", "AnimalLife"}, {"head", "Canvas/m/body/head"}}, image}),
        node("Canvas/m/body/head", 600, headTop - 300, 300, 300, {image}),
        node("Canvas/m/teat", dripX - 40, 430, 80, 130,
             {{{"type", "DugController"}, {"spreyobj", "Canvas/m/teat/spray"}}}),
        node("Canvas/m/teat/spray", dripX - 4, 426, 8, 8, Json::array()),
        node("Canvas/m/pail", 320, 20, 360, 360, {image}), node("Canvas/m/bar", 0, 0, 1000, 1000, Json::array()),
        node("Canvas/m/bar/plaque", 0, 840, 400, 160, {image})}}};
}

}  // namespace

TEST(ScreenShapesTest, FindsAHeadUnderTheTopBarADripBesideThePailAndNarrowScenery) {
  EXPECT_TRUE(treedump::stageFailures(stageDump(800, 500, 1000), "fixture").empty());
  EXPECT_TRUE(treedump::sceneryFailures(stageDump(800, 500, 1000), "fixture").empty());
  // A splash is 83 px wide here, its drop 68; the mouth reaches 149 px either side of 500.
  EXPECT_TRUE(treedump::stageFailures(stageDump(800, 500 + 149 - 35, 1000), "fixture").empty());
  const auto f = treedump::stageFailures(stageDump(880, 500 + 149 - 33, 1000), "fixture");
  const auto narrow = treedump::sceneryFailures(stageDump(800, 500, 990), "fixture");
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_NE(narrow[0].find("the scenery 'Canvas/m/bg' at 5..995 x 0.. leaves 0..1000 x 0.. uncovered"),
            std::string::npos)
      << narrow[0];
  ASSERT_EQ(f.size(), 2u) << f[0];
  EXPECT_NE(f[0].find("the head 'Canvas/m/body/head' at 600..900 x 580..880 is not on the screen below the top bar"),
            std::string::npos)
      << f[0];
  EXPECT_NE(f[1].find("the drip point of 'Canvas/m/teat' at (616, 430) is not over the pail's mouth (351..649"),
            std::string::npos)
      << f[1];
  EXPECT_TRUE(treedump::stageFailures({{"screen", {{"w", 10}, {"h", 10}}}, {"nodes", Json::array()}}, "menu").empty())
      << "only the game screen has a stage";
}

// One screen size a test, so that the shapes run side by side.
class EveryShippedScene : public testing::TestWithParam<const char*> {};

TEST_P(EveryShippedScene, FitsTheShapeWithAndWithoutTheBanner) {
  const std::string size = GetParam();
  const treedump::TypeRoles roles;
  ASSERT_TRUE(roles.receivers.count("Button") && roles.receivers.count("dugMoverHandler"));
  std::ifstream buildList(std::string(MOOLARK_ASSET_DIR) + "/scenes/build.json");
  const auto scenes = Json::parse(buildList)["scenes"];
  testsupport::TempDir dir("shapes");
  struct Run {
    std::string size;
    bool banner;
    std::size_t scene;
    int animal;
    std::string name;  ///< the scene file
    std::string where() const {
      return name + " animal " + std::to_string(animal) + " at " + size +
             (banner ? " with the banner" : " without ads");
    }
  };
  std::vector<std::string> failures;
  int measured = 0;
  // Runs a batch of the program a few at a time (each with a data folder of its own), measures
  // each dump and returns the runs of the game scene's other animals.
  auto measureAll = [&](const std::vector<Run>& runs) {
    std::vector<Run> more;
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < runs.size(); first += kAtOnce) {
      std::vector<std::pair<pid_t, std::string>> started;
      for (std::size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i) {
        const Run& r = runs[i];
        const std::string tag =
            std::to_string(i) + "-" + std::to_string(r.animal) + "-" + r.size + (r.banner ? "b" : "");
        // The test network's banner holds its strip from its request in the first frame on,
        // once the policy is accepted (the policy scene itself: before that).
        const std::string data = dir.file("data-" + tag);
        if (r.scene > 0) testsupport::acceptedPolicy(data);
        started.emplace_back(
            testsupport::startProgram(
                {MOOLARK_BINARY, "--headless", "--size", r.size, "--scene", std::to_string(r.scene), "--animal",
                 std::to_string(r.animal), "--ads", r.banner ? "fill" : "off", "--frames", "3", "--data-dir", data,
                 "--dump-tree", dir.file("tree-" + tag + ".json"), "--log", dir.file("log-" + tag + ".txt")},
                dir.file("err-" + tag + ".txt")),
            dir.file("tree-" + tag + ".json"));
      }
      for (std::size_t k = 0; k < started.size(); ++k) {
        const Run& r = runs[first + k];
        EXPECT_EQ(testsupport::waitProgram(started[k].first), 0) << r.where();
        std::ifstream in(started[k].second);
        if (!in) continue;
        const Json tree = Json::parse(in);
        // Where the ads live, the banner is up while measuring, so nothing under it goes unseen.
        bool ads = false, banner = false;
        for (const Json& n : tree["nodes"]) {
          for (const Json& c : n["components"]) ads = ads || c["type"] == "AdMobController";
          banner = banner || (n["path"] == treedump::kBanner && n["visible"] == true);
        }
        EXPECT_EQ(banner, ads && r.banner) << r.where() << ": the banner is shown exactly where the ads controller is";
        bool game = false;
        int animals = 0;
        for (const Json& n : tree["nodes"])
          for (const Json& c : n["components"]) {
            game = game || c["type"] == "Manager";
            if (c["type"] == "Animals") animals = static_cast<int>(c["This_List"].size());
          }
        if (r.animal == 1 && game)
          for (int a = 2; a <= animals; ++a) more.push_back({r.size, r.banner, r.scene, a, r.name});
        for (const auto& found : {treedump::touchTargetFailures(tree, roles, r.where()),
                                  treedump::stageFailures(tree, r.where()), treedump::sceneryFailures(tree, r.where())})
          failures.insert(failures.end(), found.begin(), found.end());
        ++measured;
      }
    }
    return more;
  };
  std::vector<Run> runs;
  for (const bool banner : {true, false})
    for (std::size_t scene = 0; scene < scenes.size(); ++scene) runs.push_back({size, banner, scene, 1, scenes[scene]});
  // The game scene shows one animal at a time: every animal of its catalogue is measured.
  measureAll(measureAll(runs));
  EXPECT_GE(measured, static_cast<int>(2 * scenes.size()));
  std::string report;
  for (const auto& f : failures) report += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

// Phones and tablets both ways up: 9:16, 9:20, 3:4, 10:16 and 1:1; 4:3, 16:10, 16:9, 20:9.
INSTANTIATE_TEST_SUITE_P(Shapes, EveryShippedScene,
                         testing::Values("540x960", "1080x2400", "1536x2048", "1200x1920", "1080x1080", "2048x1536",
                                         "1920x1200", "1920x1080", "2400x1080"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string("at_") + info.param;
                         });
