// The whole program, headless: the --animal option, and a replay that pulls a teat 46 times,
// after which the share menu is shown and the mixed sound is not silent after the first squirt.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

using testsupport::runProgram;
using testsupport::startProgram;
using testsupport::TempDir;
using testsupport::waitProgram;

/// 16-bit PCM samples of a WAV file (all channels interleaved), and its rate and channels.
bool readWav(const fs::path& file, std::vector<std::int16_t>& samples, int& rate, int& channels) {
  std::ifstream in(file, std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12) || std::string(riff, 4) != "RIFF") return false;
  char id[4];
  std::uint32_t size = 0;
  while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
    if (std::string(id, 4) == "fmt ") {
      std::vector<char> fmt(size);
      in.read(fmt.data(), size);
      channels = *reinterpret_cast<std::uint16_t*>(&fmt[2]);
      rate = static_cast<int>(*reinterpret_cast<std::uint32_t*>(&fmt[4]));
    } else if (std::string(id, 4) == "data") {
      samples.resize(size / 2);
      in.read(reinterpret_cast<char*>(samples.data()), size);
      return true;
    } else {
      in.seekg(size, std::ios::cur);
    }
  }
  return false;
}

/// The rect of the node at `path` in a tree dump, or an empty object.
nlohmann::json rectOf(const fs::path& dump, const std::string& path) {
  std::ifstream in(dump);
  const auto tree = nlohmann::json::parse(in);
  for (const auto& n : tree["nodes"])
    if (n["path"] == path) return n["rect"];
  return nlohmann::json::object();
}

/// 46 downward pulls on the teat at (x, top), from frame 2; returns the first frame after them.
int writePulls(std::ostream& out, int x, int top) {
  int frame = 2;
  for (int pull = 0; pull < 46; ++pull) {
    out << R"({"frame":)" << frame << R"(,"type":"down","id":0,"x":)" << x << R"(,"y":)" << top << "}\n";
    for (int dy : {15, 40, 55})
      out << R"({"frame":)" << ++frame << R"(,"type":"move","id":0,"x":)" << x << R"(,"y":)" << top - dy << "}\n";
    out << R"({"frame":)" << ++frame << R"(,"type":"up","id":0,"x":)" << x << R"(,"y":)" << top - 55 << "}\n";
    frame += 2;
  }
  return frame;
}

/// The centre of the node at `path` in a tree dump.
std::pair<int, int> centreOf(const fs::path& dump, const std::string& path) {
  const auto r = rectOf(dump, path);
  if (r.empty()) return {-1, -1};
  return {static_cast<int>(r["x"].get<float>() + r["w"].get<float>() / 2),
          static_cast<int>(r["y"].get<float>() + r["h"].get<float>() / 2)};
}

}  // namespace

TEST(GameProgramTest, FortySixPulledSquirtsOpenTheShareMenuWithSound) {
  TempDir dir;
  // Where the cow's first teat is on this screen, from a first frame's tree dump.
  const fs::path first = dir.path / "first.json";
  ASSERT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "1", "--data-dir",
                        (dir.path / "data").string(), "--dump-tree", first.string()}),
            0);
  const auto touch = rectOf(first, "Canvas/gameMenu/cow_teat1/touch");
  ASSERT_FALSE(touch.empty());
  const int x = static_cast<int>(touch["x"].get<float>() + touch["w"].get<float>() / 2);
  const int top = static_cast<int>(touch["y"].get<float>() + touch["h"].get<float>()) - 30;
  const fs::path replay = dir.path / "pulls.jsonl";
  {
    std::ofstream out(replay);
    writePulls(out, x, top);
  }
  const fs::path dump = dir.path / "tree.json";
  const fs::path wav = dir.path / "out.wav";
  const int status = runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "1", "--data-dir",
                                 (dir.path / "data").string(), "--replay", replay.string(), "--frames", "300",
                                 "--dump-tree", dump.string(), "--audio-out", wav.string()});
  ASSERT_EQ(status, 0);

  std::ifstream in(dump);
  const auto tree = nlohmann::json::parse(in);
  bool shareShown = false, found = false;
  std::string myTime;
  for (const auto& n : tree["nodes"]) {
    if (n["path"] == "Canvas/gameMenu/share_") {
      found = true;
      shareShown = n["visible"].get<bool>();
    }
    if (n["path"] == "Canvas/gameMenu/share_/card/mytime")
      for (const auto& c : n["components"])
        if (c["type"] == "Text") myTime = c["text"].get<std::string>();
  }
  ASSERT_TRUE(found);
  EXPECT_TRUE(shareShown);
  EXPECT_EQ(myTime.rfind("My time: 00:0", 0), 0u) << myTime;

  ASSERT_TRUE(fs::exists(wav)) << "--audio-out wrote no file";
  std::vector<std::int16_t> samples;
  int rate = 0, channels = 0;
  ASSERT_TRUE(readWav(wav, samples, rate, channels));
  ASSERT_GT(rate, 0);
  ASSERT_GT(channels, 0);
  // The first squirt comes with the second move of the first pull, frame 4 (at 1/60 s each).
  const std::size_t from = static_cast<std::size_t>(4.0 / 60.0 * rate) * channels;
  ASSERT_LT(from, samples.size());
  double sum = 0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double rms = std::sqrt(sum / static_cast<double>(samples.size() - from));
  EXPECT_GT(rms, 100.0) << "16-bit RMS after the first squirt";
}

// The share button on a full bucket (the grown-ups' check switched off for the run) writes
// the picture into the data folder and opens the desktop's share sheet with the brag text.
TEST(GameProgramTest, ShareButtonWritesThePictureAndOpensTheShareSheet) {
  TempDir dir;
  const fs::path data = dir.path / "data";
  const fs::path first = dir.path / "first.json";
  ASSERT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "1", "--data-dir", data.string(),
                        "--dump-tree", first.string()}),
            0);
  const auto touch = rectOf(first, "Canvas/gameMenu/cow_teat1/touch");
  ASSERT_FALSE(touch.empty());
  const auto [shareX, shareY] = centreOf(first, "Canvas/gameMenu/share_/shareButton");
  ASSERT_GE(shareX, 0);
  const fs::path replay = dir.path / "share.jsonl";
  int frame = 0;
  {
    std::ofstream out(replay);
    frame = writePulls(out, static_cast<int>(touch["x"].get<float>() + touch["w"].get<float>() / 2),
                       static_cast<int>(touch["y"].get<float>() + touch["h"].get<float>()) - 30);
    frame += 30;  // the share menu is up
    out << R"({"frame":)" << frame << R"(,"type":"down","id":0,"x":)" << shareX << R"(,"y":)" << shareY << "}\n";
    out << R"({"frame":)" << frame + 1 << R"(,"type":"up","id":0,"x":)" << shareX << R"(,"y":)" << shareY << "}\n";
  }
  const fs::path dump = dir.path / "tree.json";
  ASSERT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "1", "--data-dir", data.string(),
                        "--parental-gate", "off", "--replay", replay.string(), "--frames", std::to_string(frame + 10),
                        "--dump-tree", dump.string()}),
            0);
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(data))
    pictures += entry.path().filename().string().starts_with("img_") && entry.path().extension() == ".png";
  EXPECT_EQ(pictures, 1);
  std::ifstream in(dump);
  const auto tree = nlohmann::json::parse(in);
  bool sheetShown = false;
  std::string text;
  for (const auto& n : tree["nodes"]) {
    if (n["path"] == "DesktopOverlay/shareSheet") sheetShown = n["visible"].get<bool>();
    if (n["path"] == "DesktopOverlay/shareSheet/panel/text")
      for (const auto& c : n["components"])
        if (c["type"] == "Text") text = c["text"].get<std::string>();
  }
  EXPECT_TRUE(sheetShown);
  EXPECT_EQ(text.rfind("I milked a bucket of milk for 00:0", 0), 0u) << text;
  EXPECT_NE(text.find(" in the app Moolark #kelvatro https://"), std::string::npos) << text;
}

TEST(GameProgramTest, AnimalOutsideTheCatalogueIsAUsageError) {
  TempDir dir;
  const std::string data = (dir.path / "data").string();
  EXPECT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "3", "--data-dir", data}), 0);
  EXPECT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "4", "--data-dir", data}), 2);
  EXPECT_EQ(runProgram({MOOLARK_BINARY, "--headless", "--scene", "3", "--animal", "0", "--data-dir", data}), 2);
}

// Two games started together on one data folder, each about to flip the sound switch 101
// times: one plays and keeps every write, the other says so in one line and exits 2.
TEST(GameProgramTest, TwoGamesOnOneDataFolderNeverShareIt) {
  TempDir dir;
  const fs::path replay = dir.path / "taps.jsonl";
  {
    std::ofstream out(replay);
    for (int tap = 0, frame = 10; tap < 101; ++tap, frame += 4)  // the sound button at 540x960
      out << R"({"frame":)" << frame << R"(,"type":"down","x":398,"y":900})"
          << "\n"
          << R"({"frame":)" << frame + 1 << R"(,"type":"up","x":398,"y":900})"
          << "\n";
  }
  const std::string data = (dir.path / "data").string();
  std::vector<std::string> args{MOOLARK_BINARY, "--headless", "--scene",      "3", "--animal", "1", "--data-dir",
                                data,           "--replay",   replay.string()};
  const pid_t a = startProgram(args, (dir.path / "a.txt").string());
  const pid_t b = startProgram(args, (dir.path / "b.txt").string());
  const int statusA = waitProgram(a), statusB = waitProgram(b);
  ASSERT_EQ(std::min(statusA, statusB), 0);
  ASSERT_EQ(std::max(statusA, statusB), 2);
  std::ifstream refused(dir.path / (statusA == 2 ? "a.txt" : "b.txt"));
  const std::string text((std::istreambuf_iterator<char>(refused)), {});
  EXPECT_EQ(text, "moolark: System: another Moolark is running on the data folder '" + data +
                      "' (one game per data folder; pick another with --data-dir)\n");

  std::ifstream prefs(dir.path / "data" / "prefs.json");
  const auto stored = nlohmann::json::parse(prefs);
  EXPECT_EQ(stored["ints"]["sound"], 1);  // muted by the 101st flip: no write was lost
  int others = 0;
  for (const auto& e : fs::directory_iterator(dir.path / "data"))
    others += e.path().filename() != "prefs.json" && e.path().filename() != "moolark.lock";
  EXPECT_EQ(others, 0);  // nothing damaged set aside, no temporary file left
}
