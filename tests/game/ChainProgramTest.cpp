// The whole chain in the program, headless, as a new player goes through it: ten seconds on
// the policy window with no ad network asked anything, the policy's OK, the ads starting, the
// menu's play button, the choose scene, a locked tile, the test network's video watched to its
// end, the tile open, the game started from it behind an interstitial, Back to the menu, Back
// to quit.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace {

using Json = nlohmann::json;

struct Point {
  int x = 0, y = 0;
};

/// The centres of nodes (by path) in a tree dump of `scene` after `frames` frames, on the data
/// folder `data`.
std::map<std::string, Point> centres(const testsupport::TempDir& dir, int scene, int frames, const std::string& data) {
  const std::string dump = dir.file("tree.json");
  const pid_t probe =
      testsupport::startProgram({MOOLARK_BINARY, "--headless", "--size", "540x960", "--scene", std::to_string(scene),
                                 "--frames", std::to_string(frames), "--data-dir", data, "--dump-tree", dump},
                                dir.file("probe.txt"));
  EXPECT_EQ(testsupport::waitProgram(probe), 0);
  std::map<std::string, Point> out;
  const Json tree = Json::parse(std::ifstream(dump));
  for (const Json& n : tree["nodes"]) {
    const Json& r = n["rect"];
    out[n["path"].get<std::string>()] = {static_cast<int>(r["x"].get<float>() + r["w"].get<float>() / 2),
                                         static_cast<int>(r["y"].get<float>() + r["h"].get<float>() / 2)};
  }
  return out;
}

std::string tap(int frame, Point p) {
  std::ostringstream s;
  s << R"({"frame":)" << frame << R"(,"type":"down","id":0,"x":)" << p.x << R"(,"y":)" << p.y << "}\n"
    << R"({"frame":)" << frame + 2 << R"(,"type":"up","id":0,"x":)" << p.x << R"(,"y":)" << p.y << "}\n";
  return s.str();
}

std::string back(int frame) {
  return R"({"frame":)" + std::to_string(frame) +
         R"(,"type":"key","key":"back"})"
         "\n";
}

}  // namespace

TEST(ChainProgramTest, PolicyMenuChooseVideoUnlockGameAndBackWithInterstitialsCounted) {
  testsupport::TempDir dir("chain");
  auto policy = centres(dir, 0, 2, dir.file("fresh"));
  // Once the policy is accepted: by frame 60 the banner has loaded and the ad overlay exists.
  const std::string accepted = testsupport::acceptedPolicy(dir.file("accepted"));
  auto menu = centres(dir, 1, 60, accepted);
  auto choose = centres(dir, 2, 1, accepted);
  ASSERT_TRUE(policy.count("Canvas/policy/portrait/panel/ok"));
  for (const char* path : {"Canvas/playArea/play", "TestAds/interstitial/close"}) ASSERT_TRUE(menu.count(path)) << path;
  for (const char* path : {"Canvas/tiles/slot_sheep/tile_sheep", "Canvas/popup/panel/bg/do"})
    ASSERT_TRUE(choose.count(path)) << path;
  const Point sheep = choose["Canvas/tiles/slot_sheep/tile_sheep"];

  // 60 frames a second: ten seconds on the policy window, the drop animation takes 36 frames,
  // the video 300.
  const std::string replay = dir.write(
      "chain.jsonl", tap(600, policy["Canvas/policy/portrait/panel/ok"]) + tap(640, menu["Canvas/playArea/play"]) +
                         tap(710, sheep) + tap(740, choose["Canvas/popup/panel/bg/do"]) + tap(1080, sheep) +
                         tap(1110, menu["TestAds/interstitial/close"]) + back(1140) + back(1170));
  const std::string data = dir.file("data");
  const std::string log = dir.file("chain.log");
  const std::string dump = dir.file("end.json");
  // Its stderr says what --log keeps; the log is the record looked at below.
  ASSERT_EQ(testsupport::waitProgram(testsupport::startProgram(
                {MOOLARK_BINARY, "--headless", "--size", "540x960", "--fixed-dt", "0.0166667", "--frames", "1310",
                 "--replay", replay, "--data-dir", data, "--log", log, "--dump-tree", dump},
                dir.file("stderr.txt"))),
            0);

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto at = [&](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  // Nothing of the ad network before OK; the banner, the interstitial and the videos load after.
  const int waiting = at("Ads: waiting for consent");
  const int consent = at("Ads: consent given ('PrivacyPolicyAccepted' is 1): the ad services start");
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  ASSERT_GE(waiting, 0) << all;
  ASSERT_GT(consent, waiting) << all;
  for (int i = 0; i < consent; ++i) EXPECT_EQ(lines[i].rfind("TestAds:", 0), std::string::npos) << lines[i];
  EXPECT_EQ(at("TestAds: not started"), -1) << "nothing was asked of the network before it started";
  EXPECT_EQ(at("TestAds: started (fill); rewarded videos 'rewardedVideo', 'video'"), consent + 1) << all;
  for (const char* loaded : {"TestAds: banner 'ca-app-pub-3940256099942544/6300978111' loaded",
                             "TestAds: interstitial 'ca-app-pub-3940256099942544/1033173712' loaded",
                             "TestAds: rewarded video 'rewardedVideo' ready", "TestAds: rewarded video 'video' ready"})
    EXPECT_GT(at(loaded), consent) << loaded << "\n" << all;
  const int play = at("Ads: scene change 1 counted");
  const int video = at("TestAds: rewarded video 'rewardedVideo' finished");
  const int open = at("Ads: video finished: 'tile_sheep' is open");
  const int game = at("Ads: scene change 2 counted: interstitial asked");
  const int shown = at("TestAds: interstitial 'ca-app-pub-3940256099942544/1033173712' shown");
  const int closed = at("TestAds: interstitial closed");
  const int menuAgain = at("Ads: scene change 3 counted");
  ASSERT_GE(play, 0) << all;
  EXPECT_LT(play, video) << all;
  EXPECT_LT(video, open) << all;
  EXPECT_LT(open, game) << all;
  EXPECT_LT(game, shown) << all;
  EXPECT_LT(shown, closed) << all;
  EXPECT_LT(closed, menuAgain) << all;
  EXPECT_EQ(at("Ads: scene change 4"), -1) << "Back on the menu quits; it changes no scene";

  const Json prefs = Json::parse(std::ifstream(data + "/prefs.json"));
  EXPECT_EQ(prefs["ints"]["PrivacyPolicyAccepted"], 1) << prefs.dump();
  EXPECT_EQ(prefs["ints"]["tile_sheep"], 1) << prefs.dump();
  EXPECT_EQ(prefs["ints"]["tile_cow"], 1);
  const Json end = Json::parse(std::ifstream(dump));
  EXPECT_EQ(end["scene"], 1) << "the run ended on the main menu";
}
