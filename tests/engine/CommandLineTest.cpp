// The program's command line, run as a user would: exit status and the one-line error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A status of -1 means that the program did not exit by itself, for example because it could not
// be started or a signal ended it.
struct Result {
  int status = -1;
  std::string output;
};

// The command goes through the shell without quoting, so a path with a space would be split into
// two arguments. Standard error is merged into the output, which lets the tests check everything
// the program printed.
Result run(const std::string& args) {
  Result r;
  const std::string cmd = std::string(MOOLARK_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) r.output += buf;
  // pclose waits for the program and returns a wait status, not an exit code, so it has to be
  // unpacked. A crash by a signal is not a normal exit and becomes -1, which matches none of the
  // expected statuses.
  const int raw = p ? pclose(p) : -1;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class CommandLine : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) { return tmp.write(name, text); }
  // Points the program at a folder inside the test's own temporary directory, so no preferences
  // from an earlier run can influence the result.
  std::string data() const { return "--data-dir " + tmp.file("data"); }
  testsupport::TempDir tmp{"cli"};
  // Refers into the member above and must stay declared after it.
  const fs::path& dir = tmp.path;
};

TEST_F(CommandLine, BadArgumentsGiveAUsageLineAndStatus2) {
  // Each entry is a complete faulty argument, run on its own so that one error cannot hide
  // another.
  for (const char* args : {"--size 10", "--frames 0", "--scene -1", "--bogus", "--screenshot 3", "--fixed-dt x", "--ads maybe",
                           "--parental-gate maybe", "--lang Klingon"}) {
    const Result r = run(std::string("--headless ") + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.output.rfind("moolark: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("usage: moolark"), std::string::npos) << args;
  }
}

TEST_F(CommandLine, HeadlessRunDumpsTheTree) {
  const std::string dump = (dir / "tree.json").string();
  const Result r = run("--headless --frames 2 --size 1080x1920 --scene 0 " + data() + " --dump-tree " + dump);
  ASSERT_EQ(r.status, 0) << r.output;
  // The dump can be read now because run() returns after the program has ended.
  const auto j = nlohmann::json::parse(std::ifstream(dump));
  EXPECT_EQ(j["screen"]["w"], 1080);
  EXPECT_EQ(j["scene"], 0);
  ASSERT_FALSE(j["nodes"].empty());
  EXPECT_EQ(j["nodes"][0]["path"], "Canvas");
}

TEST_F(CommandLine, MalformedSceneNamesFileNodeAndField) {
  // The scene list names a scene relative to the asset folder. The scene itself is valid JSON
  // whose one fault is a string where a number belongs, two levels down, so the message has to
  // give the full node path.
  file("assets/scenes/build.json", R"({"scenes":["scenes/a.json"]})");
  file("assets/scenes/a.json", R"({"nodes":[{"name":"Canvas","children":[{"name":"x","components":[{"type":"Image","fillAmount":"full"}]}]}]})");
  const Result r = run("--headless --assets " + (dir / "assets").string() + " " + data());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("scenes/a.json: node 'Canvas/x': component 'Image': field 'fillAmount': expected a number"),
            std::string::npos)
      << r.output;
}

TEST_F(CommandLine, MalformedReplayNamesTheLine) {
  // The first line is valid, so the number in the message must come from the faulty line and not
  // from the start of the file.
  const std::string replay = file("r.jsonl", "{\"frame\":1,\"type\":\"down\",\"x\":1,\"y\":2}\n{\"frame\":2,\"type\":\"jump\"}\n");
  const Result r = run("--headless " + data() + " --replay " + replay);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("r.jsonl: line 2: unknown type 'jump'"), std::string::npos) << r.output;
}

TEST_F(CommandLine, RecordWritesWhatAReplayPlays) {
  // Events lie on frames 1, 3 and 4. Frame 2 has none and must leave no line in the recording,
  // which is why exactly three are expected.
  const std::string replay = file("in.jsonl",
                                  "{\"frame\":1,\"type\":\"down\",\"id\":0,\"x\":10,\"y\":20}\n"
                                  "{\"frame\":3,\"type\":\"up\",\"id\":0,\"x\":10,\"y\":25}\n"
                                  "{\"frame\":4,\"type\":\"key\",\"key\":\"back\"}\n");
  const std::string out = (dir / "out.jsonl").string();
  // No frame count is given, so the program has to end on its own after the replay; otherwise
  // run() would wait for it forever.
  ASSERT_EQ(run("--headless " + data() + " --replay " + replay + " --record " + out).status, 0);
  std::ifstream in(out);
  std::vector<nlohmann::json> lines;
  // Each line has to be a complete JSON document by itself; a line that is not makes parse throw,
  // and the test fails.
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["type"], "down");
  EXPECT_EQ(lines[1]["frame"], 3);
  EXPECT_EQ(lines[1]["y"], 25);
  EXPECT_EQ(lines[2]["key"], "back");
}

// The newline at the end of the output does not produce an extra empty line, and empty output
// gives an empty list, so sizes can be compared directly.
std::vector<std::string> linesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::stringstream in(output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Found before any frame runs: one line, status 2, and nothing else written (no record file).
TEST_F(CommandLine, AnOutputThatCannotBeWrittenIsRefusedBeforeTheFirstFrame) {
  const std::string missing = (dir / "missing").string();
  const std::string record = (dir / "rec.jsonl").string();
  // Two ways of being unwritable: a folder that does not exist, and a path that is itself a
  // folder. The second column is the entire expected output.
  const std::pair<std::string, std::string> cases[] = {
      {"--dump-tree " + missing + "/t.json", "moolark: --dump-tree: cannot write '" + missing + "/t.json' [No such file or directory]"},
      {"--screenshot 1:" + missing + "/s.png", "moolark: --screenshot: cannot write '" + missing + "/s.png' [No such file or directory]"},
      {"--audio-out " + dir.string(), "moolark: --audio-out: cannot write '" + dir.string() + "' [Is a directory]"},
      {"--record " + dir.string(), "moolark: --record: cannot write '" + dir.string() + "' [Is a directory]"},
  };
  for (const auto& [args, line] : cases) {
    // A usable record path is passed in every case, so its absence afterwards shows that a refused
    // run creates no other output either. In the last case --record appears twice, and the error
    // must name the later one.
    const Result r = run("--headless --frames 100000 " + data() + " --record " + record + " " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(linesOf(r.output), std::vector<std::string>{line}) << r.output;
    EXPECT_FALSE(fs::exists(record)) << args;
  }
}

// A device that is always full accepts the file but not its bytes: the run fails, one line each.
TEST_F(CommandLine, AnOutputThatFailsDuringTheRunFailsTheRunWithOneLine) {
  const std::string replay = file("r.jsonl", "{\"frame\":1,\"type\":\"down\",\"x\":1,\"y\":2}\n");
  // Opening /dev/full works and the error appears when bytes are really written, which for
  // buffered output can be as late as the flush or close. Where the expected text ends in a
  // bracket, the system's reason follows and is not compared.
  const std::pair<const char*, const char*> cases[] = {
      {"--screenshot 1:/dev/full", "App: --screenshot: cannot write '/dev/full' ["},
      {"--dump-tree /dev/full", "App: --dump-tree: cannot write '/dev/full'"},
      {"--audio-out /dev/full", "Audio: could not write WAV '/dev/full' ["},
      {"--record /dev/full", "App: --record: /dev/full: could not write the whole record file"},
  };
  for (const auto& [args, start] : cases) {
    // The replay holds one event so that --record has something to write and can fail.
    const Result r = run("--headless --scene 3 --animal 1 --frames 3 " + data() + " --replay " + replay + " " + args);
    // A run that fails on the way ends with 1, unlike the 2 for input refused before it starts.
    EXPECT_EQ(r.status, 1) << args;
    auto lines = linesOf(r.output);
    // A fresh data folder: the ads' note that they wait for the policy, then the failure.
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(lines[0].rfind("Ads: waiting for consent", 0), 0u) << lines[0];
    lines.erase(lines.begin());
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
  }
}

TEST_F(CommandLine, ADamagedPreferencesFileIsSetAsideAndTheGameStarts) {
  // One text holds a number too large for a double, the other is a run of arrays that are never
  // closed. The parser must reject both without bringing the program down.
  for (const char* content : {"{\"ints\": {\"sound\": 1e400}}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
    // A new folder for each content, so a set-aside file found below belongs to this run. The
    // local name hides the fixture's data(), so the option is spelled out in the command.
    testsupport::TempDir data("prefs");
    data.write("prefs.json", content);
    const Result r = run("--headless --scene 3 --animal 1 --frames 2 --data-dir " + data.path.string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Prefs: damaged file '" + data.file("prefs.json") + "' moved to"), std::string::npos) << r.output;
    bool aside = false;
    // The name is searched for the ".damaged-" part alone, because the rest is chosen by the
    // program. The damaged file has to be kept under a new name, not deleted.
    for (const auto& e : fs::directory_iterator(data.path)) aside = aside || e.path().string().find(".damaged-") != std::string::npos;
    EXPECT_TRUE(aside);
  }
}

TEST_F(CommandLine, AReplayThatIsAFolderIsRefused) {
  const Result r = run("--headless " + data() + " --replay " + dir.string());
  EXPECT_EQ(r.status, 2);
  // The message is the replay loader's own with the program name in front, and no usage text
  // follows it.
  EXPECT_EQ(linesOf(r.output), std::vector<std::string>{"moolark: " + dir.string() + ": a folder, not a replay file"});
}

}  // namespace
