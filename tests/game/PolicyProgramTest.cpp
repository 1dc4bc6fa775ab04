// The whole program as a new user meets it: the policy window on the first launch, in the
// device's language; OK leads to the menu and is remembered; Back on the gate quits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One run's outcome. The tree stays a null json when the program leaves no dump, and reading a key
// of a const null json throws, so the tests mostly assert the status first.
struct Launch {
  int status = -1;
  json tree;
};

/// One headless launch on the data folder `data`; `replay` lines are fed as recorded input.
Launch launch(const testsupport::TempDir& dir, const std::string& data, const std::string& replay, int frames,
              const std::string& language = "English", std::vector<std::string> more = {}) {
  const std::string dump = dir.file("tree.json"), input = dir.file("input.jsonl");
  // Every launch in the same folder dumps to the same path. Without the removal, a run that wrote
  // nothing would be judged by the tree of the run before it.
  fs::remove(dump);
  std::vector<std::string> args{MOOLARK_BINARY, "--headless", "--size",          "540x960",  "--lang",
                                language,       "--data-dir", dir.file(data),    "--frames", std::to_string(frames),
                                "--dump-tree",  dump,         "--parental-gate", "off"};
  if (!replay.empty()) {
    dir.write("input.jsonl", replay);
    args.insert(args.end(), {"--replay", input});
  }
  args.insert(args.end(), more.begin(), more.end());
  Launch l;
  l.status = testsupport::runProgram(args);
  if (fs::exists(dump)) l.tree = json::parse(std::ifstream(dump));
  return l;
}

// The pointer leads into the given tree and is valid only while that tree lives unchanged; null
// means no node has the path.
const json* nodeAt(const json& tree, const std::string& path) {
  for (const json& n : tree["nodes"])
    if (n["path"] == path) return &n;
  return nullptr;
}

// A missing node and a node without a Text both give an empty string, so a comparison with the
// expected words fails instead of crashing.
std::string textAt(const json& tree, const std::string& path) {
  if (const json* n = nodeAt(tree, path))
    for (const json& c : (*n)["components"])
      if (c["type"] == "Text") return c["text"];
  return "";
}

// No prefs file counts as not accepted. The parsed file is written out again without spaces before
// the search, so neither the file's own formatting nor the depth of the key matters.
bool accepted(const testsupport::TempDir& dir, const std::string& data) {
  std::ifstream in(dir.file(data + "/prefs.json"));
  if (!in) return false;
  const json prefs = json::parse(in);
  return prefs.dump().find("\"PrivacyPolicyAccepted\":1") != std::string::npos;
}

}  // namespace

// The launches on "data" depend on their order: the first must leave it without consent, the
// second stores the consent, and the third starts from what the second stored.
TEST(PolicyProgramTest, FirstLaunchStopsAtThePolicyUntilOkAndLaterLaunchesGoStraightToTheMenu) {
  testsupport::TempDir dir("policy-program");
  const std::string ok = "Canvas/policy/portrait/panel/ok";

  const Launch first = launch(dir, "data", "", 40, "Russian");
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.tree["scene"], 0);
  EXPECT_EQ(textAt(first.tree, "Canvas/policy/portrait/panel/header"), "Добро пожаловать в Мулярк!");
  const json* button = nodeAt(first.tree, ok);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE((*button)["visible"].get<bool>());
  EXPECT_FALSE(accepted(dir, "data"));

  // The tap goes to the middle of the button: a rect at x 100 with w 240 gives 220. It is measured
  // in the Russian launch but used in an English one, so that point must lie on OK in both
  // languages.
  const json rect = (*button)["rect"];
  const int x = static_cast<int>(rect["x"].get<float>() + rect["w"].get<float>() / 2);
  const int y = static_cast<int>(rect["y"].get<float>() + rect["h"].get<float>() / 2);
  const std::string tap = R"({"frame":3,"type":"down","id":0,"x":)" + std::to_string(x) + R"(,"y":)" +
                          std::to_string(y) + "}\n" + R"({"frame":4,"type":"up","id":0,"x":)" + std::to_string(x) +
                          R"(,"y":)" + std::to_string(y) + "}\n";
  // The finger lifts in frame 4 of 6, so the change to the menu has to show in the dump within the
  // few frames left.
  const Launch agreed = launch(dir, "data", tap, 6);
  ASSERT_EQ(agreed.status, 0);
  EXPECT_EQ(agreed.tree["scene"], 1);
  EXPECT_TRUE(accepted(dir, "data"));

  // From now on the menu is there from the very first frame: it looks as the menu itself does
  // (on a data folder that has accepted too: the banner's strip), and the ads start with it.
  const Launch later = launch(dir, "data", "", 1, "English",
                              {"--screenshot", "1:" + dir.file("later.png"), "--log", dir.file("later.log")});
  ASSERT_EQ(later.status, 0);
  EXPECT_EQ(later.tree["scene"], 1);
  // The two messages are searched as one string with the line break inside, so they must stand
  // next to each other and in this order.
  std::ifstream laterLog(dir.file("later.log"));
  const std::string laterLines(std::istreambuf_iterator<char>(laterLog), {});
  EXPECT_NE(
      laterLines.find("Ads: consent given ('PrivacyPolicyAccepted' is 1): the ad services start\nTestAds: started"),
      std::string::npos)
      << laterLines;
  // The reference picture comes from a second folder, accepted beforehand and opened straight on
  // scene 1, so the gate has no part in it.
  testsupport::acceptedPolicy(dir.file("menu"));
  launch(dir, "menu", "", 1, "English", {"--scene", "1", "--screenshot", "1:" + dir.file("menu.png")});
  const auto bytes = [&](const std::string& name) {
    std::ifstream in(dir.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A file that can't be opened reads as empty, so without this check two missing pictures would
  // compare as equal.
  EXPECT_FALSE(bytes("menu.png").empty());
  EXPECT_TRUE(bytes("later.png") == bytes("menu.png")) << "the gate was drawn before the menu";
}

TEST(PolicyProgramTest, BackOnTheGateQuitsAndStoresNothing) {
  testsupport::TempDir dir("policy-back");
  const Launch back = launch(dir, "data",
                             R"({"frame":5,"type":"key","key":"back"})"
                             "\n",
                             600);
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.tree["scene"], 0);
  EXPECT_FALSE(accepted(dir, "data"));
  // The same folder is opened again without input: had Back stored a consent, this launch would
  // start in the menu.
  const Launch again = launch(dir, "data", "", 2);
  EXPECT_EQ(again.tree["scene"], 0);
}
