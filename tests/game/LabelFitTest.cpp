// Every label of every shipped scene, in each of the six languages of the game's texts, on the
// screen shapes we support, read from the program's tree dump: its text fits its rect (best fit
// included), and a label that fills itself from the texts shows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace {
using Json = nlohmann::json;
}  // namespace

TEST(LabelFitTest, EveryLabelFitsItsRectInEveryLanguageOnEveryScreenShape) {
  // Best fit shrinks a label down to its smallest size; below that it no longer fits, and the
  // tree dump says so. The dialogs are opened as a player opens them: a tap on the menu's
  // licence button, and on a locked tile of the choose scene.
  const std::vector<std::string> languages = {"English", "Russian", "ChineseSimplified", "Japanese", "German", "Portuguese"};
  const std::vector<std::string> sizes = {"540x960", "1080x2400", "1080x1080", "1536x2048", "1920x1080", "2400x1080"};
  testsupport::TempDir dir("labels");
  auto runAll = [&](const std::vector<std::vector<std::string>>& runs) {
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < runs.size(); first += kAtOnce) {
      std::vector<pid_t> started;
      for (std::size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i)
        started.push_back(testsupport::startProgram(runs[i], dir.file("err-" + std::to_string(i) + ".txt")));
      for (const pid_t pid : started) EXPECT_EQ(testsupport::waitProgram(pid), 0);
    }
  };
  auto program = [&](const std::string& size, int scene, const std::string& language, const std::string& tag,
                     const std::string& replay) {
    const std::string data = dir.file("data-" + tag);
    if (scene > 0) testsupport::acceptedPolicy(data);
    std::vector<std::string> args{MOOLARK_BINARY, "--headless", "--size",    size, "--scene", std::to_string(scene),
                                  "--lang",       language,     "--frames", "8",  "--data-dir", data,
                                  "--dump-tree",  dir.file("tree-" + tag + ".json")};
    if (!replay.empty()) args.insert(args.end(), {"--replay", replay});
    return args;
  };
  auto tree = [&](const std::string& tag) {
    std::ifstream in(dir.file("tree-" + tag + ".json"));
    return in ? Json::parse(in) : Json();
  };
  auto find = [](const Json& t, auto pred) -> const Json* {
    for (const Json& n : t["nodes"])
      if (pred(n)) return &n;
    return nullptr;
  };
  auto hasComponent = [](const Json& n, const char* type, auto pred) {
    for (const Json& c : n["components"])
      if (c["type"] == type && pred(c)) return true;
    return false;
  };

  // Where the licence button and a locked tile are on each shape.
  std::vector<std::vector<std::string>> probes;
  for (const auto& size : sizes)
    for (int scene : {1, 2}) probes.push_back(program(size, scene, "English", "probe-" + std::to_string(scene) + "-" + size, ""));
  runAll(probes);
  std::map<std::string, std::string> licenceTap, unlockTap;  // size -> replay file
  auto tapOn = [&](const Json* n, const std::string& name) {
    const Json& r = (*n)["rect"];
    const float x = r["x"].get<float>() + r["w"].get<float>() / 2, y = r["y"].get<float>() + r["h"].get<float>() / 2;
    return dir.write(name, Json{{"frame", 2}, {"type", "down"}, {"id", 0}, {"x", x}, {"y", y}}.dump() + "\n" +
                               Json{{"frame", 3}, {"type", "up"}, {"id", 0}, {"x", x}, {"y", y}}.dump() + "\n");
  };
  for (const auto& size : sizes) {
    const Json menu = tree("probe-1-" + size), choose = tree("probe-2-" + size);
    const Json* licence = find(menu, [](const Json& n) { return n["path"] == "Canvas/licence"; });
    const Json* locked = find(choose, [&](const Json& n) {
      return hasComponent(n, "Selector", [](const Json& c) { return c.value("isLock", false); });
    });
    ASSERT_TRUE(licence && locked) << size;
    licenceTap[size] = tapOn(licence, "licence-" + size + ".jsonl");
    unlockTap[size] = tapOn(locked, "unlock-" + size + ".jsonl");
  }

  struct Run {
    std::string language, size, what, open;  // `open`: the dialog that must be shown
    int scene;
  };
  std::vector<Run> runs;
  std::vector<std::vector<std::string>> programs;
  for (const auto& language : languages)
    for (const auto& size : sizes)
      for (const Run& r : {Run{language, size, "policy", "", 0}, Run{language, size, "menu", "Canvas/LicencePopup/body", 1},
                           Run{language, size, "choose", "Canvas/popup/panel", 2}, Run{language, size, "game", "", 3}}) {
        const std::string tag = r.what + "-" + language + "-" + size;
        const std::string replay = r.scene == 1 ? licenceTap[size] : r.scene == 2 ? unlockTap[size] : "";
        runs.push_back(r);
        programs.push_back(program(size, r.scene, language, tag, replay));
      }
  runAll(programs);

  std::vector<std::string> failures;
  for (const Run& r : runs) {
    const std::string where = r.what + " in " + r.language + " at " + r.size;
    const Json t = tree(r.what + "-" + r.language + "-" + r.size);
    ASSERT_TRUE(t.is_object()) << where;
    if (!r.open.empty())
      EXPECT_TRUE(find(t, [&](const Json& n) { return n["path"] == r.open && n["visible"] == true; })) << where << ": " << r.open;
    for (const Json& n : t["nodes"]) {
      for (const Json& c : n["components"]) {
        if (c["type"] != "Text") continue;
        const std::string text = c.value("text", "");
        if (c.value("fits", true) == false)
          failures.push_back(where + ": '" + n["path"].get<std::string>() + "' does not fit its rect: \"" + text + "\"");
        if (text.empty() && hasComponent(n, "DLocalizeMe", [](const Json&) { return true; }) && n["visible"] == true)
          failures.push_back(where + ": '" + n["path"].get<std::string>() + "' shows no text");
      }
    }
  }
  std::string report;
  for (const auto& f : failures) report += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " labels do not fit or are empty:\n" << report;
}
