// Every touch target of every shipped scene, measured from the program's tree dump on the
// screen shapes we support: at least 48 dp on each side (1 dp = the short side / 360), no two
// teats' touch areas overlapping, and none under the test network's banner unless drawn over it.
//
// A touch target is what a finger can hit: the nodes with a ray-taking picture whose events
// reach a receiver (a component taking presses, clicks or drags, on the node or an ancestor),
// hidden ones included (dialogs, the share menu), measured as the box around all of them that
// reach the same receiver and clipped to the screen.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "game/GameTypes.h"
#include "support/TestSupport.h"

namespace {

using Json = nlohmann::json;

struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(const Json& r) {
    const float x = r["x"], y = r["y"], w = r["w"], h = r["h"];
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
  }
  Box clipped(float w, float h) const {
    return {std::max(x0, 0.0f), std::max(y0, 0.0f), std::min(x1, w), std::min(y1, h)};
  }
  float width() const { return std::max(0.0f, x1 - x0); }
  float height() const { return std::max(0.0f, y1 - y0); }
  bool overlaps(const Box& o) const {
    constexpr float kSlack = 0.5f;  // rounding of the layout, in pixels
    return std::min(x1, o.x1) - std::max(x0, o.x0) > kSlack && std::min(y1, o.y1) - std::max(y0, o.y0) > kSlack;
  }
};

/// What each registered component type does with pointer events, found by making one.
struct TypeRoles {
  std::set<std::string> receivers, graphics;
  TypeRoles() {
    auto& registry = engine::TypeRegistry::global();
    engine::registerEngineTypes(registry);
    registerGameTypes(registry);
    for (const engine::TypeInfo* info : registry.all()) {
      if (!info->createComponent) continue;
      const auto c = info->createComponent();
      if (dynamic_cast<engine::PointerDownHandler*>(c.get()) || dynamic_cast<engine::PointerUpHandler*>(c.get()) ||
          dynamic_cast<engine::PointerClickHandler*>(c.get()) || dynamic_cast<engine::BeginDragHandler*>(c.get()) ||
          dynamic_cast<engine::DragHandler*>(c.get()) || dynamic_cast<engine::EndDragHandler*>(c.get()))
        receivers.insert(info->name);
      if (dynamic_cast<engine::Graphic*>(c.get())) graphics.insert(info->name);
    }
  }
};

std::string parentPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string rootOf(const std::string& path) { return path.substr(0, path.find('/')); }

const char* const kBanner = "TestAds/banner";

/// One screen of one scene: the failures, each a line naming the node and its size.
std::vector<std::string> measure(const Json& dump, const TypeRoles& roles, const std::string& where) {
  const float w = dump["screen"]["w"], h = dump["screen"]["h"];
  const float dp = std::min(w, h) / 360.0f;
  std::map<std::string, const Json*> byPath;
  for (const Json& n : dump["nodes"]) byPath[n["path"].get<std::string>()] = &n;
  auto has = [](const Json& n, auto pred) {
    for (const Json& c : n["components"])
      if (pred(c)) return true;
    return false;
  };
  // What a canvas root is drawn at; rays and eyes meet the higher order first.
  auto sortingOrder = [&](const std::string& root) {
    auto it = byPath.find(root);
    if (it != byPath.end())
      for (const Json& c : (*it->second)["components"])
        if (c["type"] == "Canvas") return c.value("sortingOrder", 0);
    return 0;
  };
  auto isReceiver = [&](const Json& n) {
    return has(n, [&](const Json& c) { return roles.receivers.count(c["type"].get<std::string>()) > 0; });
  };
  auto isRelay = [&](const Json& n) { return has(n, [](const Json& c) { return c["type"] == "dugMoverHandler"; }); };

  std::map<std::string, Box> targets;  // receiver path -> box of what reaches it
  for (const Json& n : dump["nodes"]) {
    const std::string path = n["path"];
    const bool takesRays = has(n, [&](const Json& c) {
      return roles.graphics.count(c["type"].get<std::string>()) && c.value("raycastTarget", true);
    });
    if (!takesRays) continue;
    // Rays reach only canvases, and a group that lets them through hides what is under it.
    bool underCanvas = false, blocked = false;
    std::string receiver;
    for (std::string p = path; !p.empty(); p = parentPath(p)) {
      auto it = byPath.find(p);
      if (it == byPath.end()) break;
      const Json& a = *it->second;
      if (receiver.empty() && isReceiver(a)) receiver = p;
      blocked = blocked || has(a, [](const Json& c) { return c["type"] == "CanvasGroup" && !c.value("blocksRaycasts", true); });
      if (parentPath(p).empty()) underCanvas = has(a, [](const Json& c) { return c["type"] == "Canvas"; });
    }
    if (underCanvas && !blocked && !receiver.empty()) targets[receiver].add(n["rect"]);
  }

  std::vector<std::string> failures;
  char line[512];
  std::optional<Box> banner;
  if (auto it = byPath.find(kBanner); it != byPath.end() && (*it->second)["visible"] == true) {
    banner.emplace();
    banner->add((*it->second)["rect"]);
  }
  std::vector<std::pair<std::string, Box>> teats;
  for (const auto& [path, box] : targets) {
    const Box on = box.clipped(w, h);
    const std::string root = rootOf(path);
    if (banner && root != rootOf(kBanner) && sortingOrder(root) < sortingOrder(rootOf(kBanner)) && on.overlaps(*banner)) {
      std::snprintf(line, sizeof line, "%s: '%s' lies under the banner (%.0f..%.0f px from the bottom; the banner is %.0f px)",
                    where.c_str(), path.c_str(), on.y0, on.y1, banner->height());
      failures.push_back(line);
    }
    if (on.width() < 48 * dp - 0.01f || on.height() < 48 * dp - 0.01f) {
      std::snprintf(line, sizeof line, "%s: '%s' is %.1f x %.1f dp on screen (%.0f x %.0f px); at least 48 x 48 dp",
                    where.c_str(), path.c_str(), on.width() / dp, on.height() / dp, on.width(), on.height());
      failures.push_back(line);
    }
    if (isRelay(*byPath[path])) teats.emplace_back(path, on);
  }
  for (std::size_t i = 0; i < teats.size(); ++i)
    for (std::size_t j = i + 1; j < teats.size(); ++j)
      if (teats[i].second.overlaps(teats[j].second)) {
        std::snprintf(line, sizeof line, "%s: teat touch areas '%s' and '%s' overlap", where.c_str(),
                      teats[i].first.c_str(), teats[j].first.c_str());
        failures.push_back(line);
      }
  return failures;
}

}  // namespace

TEST(TouchTargetsTest, MeasuresWhatReachesAReceiverAndFindsSmallOrOverlappingOnes) {
  // 720 px short side: 1 dp = 2 px. A button whose picture is a child, a bare picture (no
  // receiver), a picture that takes no rays, and two teats' relays 10 px into each other.
  auto node = [](const std::string& path, Json rect, Json components) {
    return Json{{"path", path}, {"rect", rect}, {"components", components}};
  };
  auto rect = [](float x, float y, float w, float h) { return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}}; };
  const Json image = {{"type", "Image"}, {"raycastTarget", true}};
  const Json dump = {
      {"screen", {{"w", 720}, {"h", 1280}}},
      {"nodes",
       {node("Canvas", rect(0, 0, 720, 1280), {{{"type", "Canvas"}}}),
        node("Canvas/small", rect(10, 10, 80, 200), {{{"type", "Button"}}}),
        node("Canvas/small/picture", rect(10, 10, 80, 200), {image}),
        node("Canvas/big", rect(100, 10, 96, 96), {image, {{"type", "Button"}}}),
        node("Canvas/edge", rect(680, 10, 96, 96), {image, {{"type", "Button"}}}),
        node("Canvas/plain", rect(300, 10, 10, 10), {image}),
        node("Canvas/deaf", rect(300, 10, 10, 10), {{{"type", "Image"}, {"raycastTarget", false}}, {{"type", "Button"}}}),
        node("Canvas/teat1", rect(300, 300, 110, 200), {image, {{"type", "dugMoverHandler"}}}),
        node("Canvas/teat2", rect(400, 300, 110, 200), {image, {{"type", "dugMoverHandler"}}}),
        node("Loose/button", rect(0, 0, 10, 10), {image, {{"type", "Button"}}})}}};
  const auto failures = measure(dump, TypeRoles(), "fixture");
  ASSERT_EQ(failures.size(), 3u) << failures[0];
  EXPECT_NE(failures[0].find("'Canvas/edge' is 20.0 x 48.0 dp on screen (40 x 96 px)"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("'Canvas/small' is 40.0 x 100.0 dp"), std::string::npos) << failures[1];
  EXPECT_NE(failures[2].find("'Canvas/teat1' and 'Canvas/teat2' overlap"), std::string::npos) << failures[2];

  // A 112 px banner at the bottom: a button of the game under it is reported, one of a canvas
  // drawn over the banner (a share sheet) and the banner itself are not.
  auto withBanner = [&](bool bannerShown) {
    Json d = {{"screen", {{"w", 720}, {"h", 1280}}},
              {"nodes",
               {node("Canvas", rect(0, 112, 720, 1168), {{{"type", "Canvas"}}}),
                node("Canvas/play", rect(300, 100, 120, 120), {image, {{"type", "Button"}}}),
                node("Sheet", rect(0, 0, 720, 1280), {{{"type", "Canvas"}, {"sortingOrder", 32000}}}),
                node("Sheet/close", rect(600, 20, 100, 100), {image, {{"type", "Button"}}}),
                node("TestAds", rect(0, 0, 720, 1280), {{{"type", "Canvas"}, {"sortingOrder", 30000}}}),
                node("TestAds/banner", rect(0, 0, 720, 112), {image, {{"type", "Button"}}})}}};
    d["nodes"][5]["visible"] = bannerShown;
    return measure(d, TypeRoles(), "banner");
  };
  const auto under = withBanner(true);
  ASSERT_EQ(under.size(), 1u) << under[0];
  EXPECT_NE(under[0].find("'Canvas/play' lies under the banner (100..220 px from the bottom; the banner is 112 px)"),
            std::string::npos)
      << under[0];
  EXPECT_TRUE(withBanner(false).empty()) << "no banner shown, nothing is under it";
}

TEST(TouchTargetsTest, EveryTargetOfEveryShippedSceneIsAtLeast48dpAndTeatsDoNotOverlap) {
  const TypeRoles roles;
  ASSERT_TRUE(roles.receivers.count("Button") && roles.receivers.count("dugMoverHandler"));
  std::ifstream buildList(std::string(MOOLARK_ASSET_DIR) + "/scenes/build.json");
  const auto scenes = Json::parse(buildList)["scenes"];
  testsupport::TempDir dir("touch");
  struct Run {
    std::string size;
    std::size_t scene;
    int animal;
    std::string name;  ///< the scene file
    std::string where() const { return name + " animal " + std::to_string(animal) + " at " + size; }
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
        const std::string tag = std::to_string(i) + "-" + std::to_string(r.animal) + "-" + r.size;
        // The test network's banner holds its strip from its request in the first frame on,
        // once the policy is accepted (the policy scene itself: before that).
        const std::string data = dir.file("data-" + tag);
        if (r.scene > 0) testsupport::acceptedPolicy(data);
        started.emplace_back(testsupport::startProgram(
                                 {MOOLARK_BINARY, "--headless", "--size", r.size, "--scene", std::to_string(r.scene),
                                  "--animal", std::to_string(r.animal), "--frames", "3", "--data-dir",
                                  data, "--dump-tree", dir.file("tree-" + tag + ".json"), "--log",
                                  dir.file("log-" + tag + ".txt")},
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
          banner = banner || (n["path"] == kBanner && n["visible"] == true);
        }
        EXPECT_EQ(banner, ads) << r.where() << ": the banner is shown exactly where the ads controller is";
        if (r.animal == 1)
          for (const Json& n : tree["nodes"])
            for (const Json& c : n["components"])
              if (c["type"] == "Animals")
                for (int a = 2; a <= static_cast<int>(c["This_List"].size()); ++a) more.push_back({r.size, r.scene, a, r.name});
        const auto found = measure(tree, roles, r.where());
        failures.insert(failures.end(), found.begin(), found.end());
        ++measured;
      }
    }
    return more;
  };
  std::vector<Run> runs;
  for (const char* size : {"540x960", "1080x2400", "1536x2048", "1920x1080"})
    for (std::size_t scene = 0; scene < scenes.size(); ++scene) runs.push_back({size, scene, 1, scenes[scene]});
  // The game scene shows one animal at a time: every animal of its catalogue is measured.
  measureAll(measureAll(runs));
  EXPECT_GE(measured, 4 * 4);
  std::string report;
  for (const auto& f : failures) report += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " touch targets too small or overlapping:\n" << report;
}
