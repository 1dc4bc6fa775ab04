// The program's command line, run as a user would: exit status and the one-line error.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/HandMadePng.h"
#include "support/TestSupport.h"
#include "support/Xvfb.h"
// Last: Xlib's macros (None, Status) would meet the names of everything above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// Starts the built program as a child process and checks its exit status, what it prints and the
// files it leaves or must not leave. Most tests write their input into the fixture's temporary
// folder, hand paths in it to `run`, and compare the `Result`; `linesOf` splits the output where
// the exact number of lines matters. Tests that need another environment, a read-only folder or a
// real window build their own command. Status 2 is expected for input or outputs refused at the
// start or in the check of later scenes, 1 for an output that fails during the run.
struct Result {
  // The program's exit code; -1 when the command could not be started or its end gave no exit
  // code.
  int status = -1;
  std::string output;
};

// The arguments go through a shell, so a space splits them and shell characters take effect: paths
// passed here must hold neither. Standard error is merged into the output, so the tests see both
// streams as one text.
Result run(const std::string& args) {
  Result r;
  const std::string cmd = std::string(MOOLARK_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  // A line longer than 4095 characters arrives in several pieces, which are joined again by
  // appending. Reading to the end also keeps the program from blocking on a full pipe before it is
  // waited for.
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) r.output += buf;
  // pclose gives a wait status, not the exit code: on Linux an exit with 2 comes back as 512, and
  // WEXITSTATUS turns it into 2. The -1 of a failed popen does not count as an exit, so the status
  // stays -1.
  const int raw = p ? pclose(p) : -1;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// GoogleTest builds a new fixture for each test, so no test finds files another one wrote. Runs
// within one test do share the folder, which is why some loops below clear it or use a folder per
// case.
class CommandLine : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) { return tmp.write(name, text); }
  // Keeps a run away from the user's own data folder, with its preferences and its lock file. Runs
  // in one test that pass it share their stored state.
  std::string data() const { return "--data-dir " + tmp.file("data"); }
  testsupport::TempDir tmp{"cli"};
  // Must stay below `tmp`: members are initialised in the order they are declared, and this
  // reference is bound to a member of `tmp`.
  const fs::path& dir = tmp.path;
};

TEST_F(CommandLine, BadArgumentsGiveAUsageLineAndStatus2) {
  // Covers values out of range or of the wrong form, an unknown option, and at the end the
  // `--option=value` spelling, which is refused even for a flag such as `--headless`.
  for (const char* args :
       {"--size 10", "--frames 0", "--scene -1", "--bogus", "--screenshot 3", "--fixed-dt x", "--ads maybe",
        "--parental-gate maybe", "--lang Klingon", "--size=10", "--headless=yes", "--version=1"}) {
    const Result r = run(std::string("--headless ") + args);
    EXPECT_EQ(r.status, 2) << args;
    // Searching backwards from position 0 can match only there, so a result of 0 means "starts
    // with"; the error must be the first thing printed.
    EXPECT_EQ(r.output.rfind("moolark: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("usage: moolark"), std::string::npos) << args;
  }
}

TEST_F(CommandLine, HeadlessRunDumpsTheTree) {
  const std::string dump = (dir / "tree.json").string();
  const Result r = run("--headless --frames 2 --size 1080x1920 --scene 0 " + data() + " --dump-tree " + dump);
  ASSERT_EQ(r.status, 0) << r.output;
  // A dump that is missing or broken makes the parser throw, which fails the test. `j` is const,
  // so indexing it with a key that is not there is undefined, not a null value.
  const auto j = nlohmann::json::parse(std::ifstream(dump));
  EXPECT_EQ(j["screen"]["w"], 1080);
  EXPECT_EQ(j["scene"], 0);
  ASSERT_FALSE(j["nodes"].empty());
  EXPECT_EQ(j["nodes"][0]["path"], "Canvas");
}

TEST_F(CommandLine, MalformedSceneNamesFileNodeAndField) {
  file("assets/scenes/build.json", R"({"scenes":["scenes/a.json"]})");
  // The text "full" stands where a number belongs, one level below the root, so the message has to
  // join the node names into 'Canvas/x'.
  file(
      "assets/scenes/a.json",
      R"({"nodes":[{"name":"Canvas","children":[{"name":"x","components":[{"type":"Image","fillAmount":"full"}]}]}]})");
  const Result r = run("--headless --assets " + (dir / "assets").string() + " " + data());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("scenes/a.json: node 'Canvas/x': component 'Image': field 'fillAmount': expected a number"),
            std::string::npos)
      << r.output;
}

TEST_F(CommandLine, MalformedLaterSceneEndsTheRunBeforeAnyInputWithItsLineAndNothingWritten) {
  // Checked after the first frame is shown: the first scene's frame waits for no other scene.
  file("assets/scenes/build.json", R"({"scenes":["scenes/a.json","scenes/b.json"]})");
  file("assets/scenes/a.json", R"({"nodes":[{"name":"Canvas"}]})");
  file(
      "assets/scenes/b.json",
      R"({"nodes":[{"name":"Canvas","children":[{"name":"x","components":[{"type":"Image","fillAmount":"full"}]}]}]})");
  const std::string shot = (dir / "shot.png").string(), tree = (dir / "tree.json").string();
  // A screenshot and a tree dump are asked for so that their absence afterwards shows that the run
  // stopped before writing either.
  const Result r = run("--headless --frames 5 --assets " + (dir / "assets").string() + " " + data() +
                       " --screenshot 1:" + shot + " --dump-tree " + tree);
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string line =
      "moolark: scenes/b.json: node 'Canvas/x': component 'Image': field 'fillAmount': expected a number, got "
      "\"full\"\n";
  // Guards the subtraction below: the sizes are unsigned, so a shorter output would wrap to a huge
  // offset and make substr throw.
  ASSERT_GE(r.output.size(), line.size());
  EXPECT_EQ(r.output.substr(r.output.size() - line.size()), line) << "the last line";
  // `find` gives the first mention of the file, and 9 is the length of "moolark: ". Equality
  // therefore means that the first mention is the one in the last line, with none before it.
  EXPECT_EQ(r.output.find("scenes/b.json"), r.output.size() - line.size() + 9)
      << "and the only one about it: " << r.output;
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(tree));
  // Shown before the first frame, a scene is checked before it: nothing is drawn.
  const Result first = run("--headless --frames 5 --scene 1 --assets " + (dir / "assets").string() + " " + data() +
                           " --screenshot 1:" + shot);
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.output.find("scenes/b.json"), first.output.size() - line.size() + 9) << first.output;
  EXPECT_FALSE(fs::exists(shot));
}

TEST_F(CommandLine, MalformedReplayNamesTheLine) {
  const std::string replay =
      file("r.jsonl", "{\"frame\":1,\"type\":\"down\",\"x\":1,\"y\":2}\n{\"frame\":2,\"type\":\"jump\"}\n");
  const Result r = run("--headless " + data() + " --replay " + replay);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("r.jsonl: line 2: unknown type 'jump'"), std::string::npos) << r.output;
}

TEST_F(CommandLine, RecordWritesWhatAReplayPlays) {
  // Frame 2 is left out and the finger rises at another height than it went down, so a recording
  // that renumbers frames or repeats the first position is noticed.
  const std::string replay = file("in.jsonl",
                                  "{\"frame\":1,\"type\":\"down\",\"id\":0,\"x\":10,\"y\":20}\n"
                                  "{\"frame\":3,\"type\":\"up\",\"id\":0,\"x\":10,\"y\":25}\n"
                                  "{\"frame\":4,\"type\":\"key\",\"key\":\"back\"}\n");
  const std::string out = (dir / "out.jsonl").string();
  ASSERT_EQ(run("--headless " + data() + " --replay " + replay + " --record " + out).status, 0);
  std::ifstream in(out);
  std::vector<nlohmann::json> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  // Stops the test here if the count is wrong, since the checks below index all three entries.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["type"], "down");
  EXPECT_EQ(lines[1]["frame"], 3);
  EXPECT_EQ(lines[1]["y"], 25);
  EXPECT_EQ(lines[2]["key"], "back");
}

// getline drops the line ends, so "a\nb\n" gives two entries and an empty output gives none. A
// blank line in between does count as an entry, but a missing final line end goes unnoticed.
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
  const std::pair<std::string, std::string> cases[] = {
      {"--dump-tree " + missing + "/t.json",
       "moolark: --dump-tree: cannot write '" + missing + "/t.json' [No such file or directory]"},
      {"--screenshot 1:" + missing + "/s.png",
       "moolark: --screenshot: cannot write '" + missing + "/s.png' [No such file or directory]"},
      {"--audio-out " + dir.string(), "moolark: --audio-out: cannot write '" + dir.string() + "' [Is a directory]"},
      {"--record " + dir.string(), "moolark: --record: cannot write '" + dir.string() + "' [Is a directory]"},
      {"--log " + missing + "/log.txt",
       "moolark: --log: cannot write '" + missing + "/log.txt' [No such file or directory]"},
      // A device that takes the file but not its lines: found with the log's first line.
      {"--log /dev/full", "moolark: --log: cannot write '/dev/full' [No space left on device]"},
  };
  for (const auto& [args, line] : cases) {
    // The common `--record` comes before the case's own arguments. In the fourth case the option
    // thus appears twice, and the expected line names the later value, the folder. In every case
    // the first record path must stay unused.
    const Result r = run("--headless --frames 100000 " + data() + " --record " + record + " " + args);
    EXPECT_EQ(r.status, 2) << args;
    // Comparing the whole list, not searching in it, also fails on any additional line.
    EXPECT_EQ(linesOf(r.output), std::vector<std::string>{line}) << r.output;
    EXPECT_FALSE(fs::exists(record)) << args;
  }
}

// A device that is always full accepts the file but not its bytes: the run fails, one line each.
TEST_F(CommandLine, AnOutputThatFailsDuringTheRunFailsTheRunWithOneLine) {
  // Gives the run an event, so that the `--record` case has something to write.
  const std::string replay = file("r.jsonl", "{\"frame\":1,\"type\":\"down\",\"x\":1,\"y\":2}\n");
  // Opening /dev/full works and writing to it fails with "no space left"; a buffered writer may
  // learn that only when it flushes or closes. Only the start of each message is compared, so the
  // text after it may vary.
  const std::pair<const char*, const char*> cases[] = {
      {"--screenshot 1:/dev/full", "App: --screenshot: cannot write '/dev/full' ["},
      {"--dump-tree /dev/full", "App: --dump-tree: cannot write '/dev/full'"},
      {"--audio-out /dev/full", "Audio: could not write WAV '/dev/full' ["},
      {"--record /dev/full", "App: --record: /dev/full: could not write the whole record file"},
  };
  for (const auto& [args, start] : cases) {
    const Result r = run("--headless --scene 3 --animal 1 --frames 3 " + data() + " --replay " + replay + " " + args);
    EXPECT_EQ(r.status, 1) << args;
    auto lines = linesOf(r.output);
    // A fresh data folder: the ads' note that they wait for the policy, then the failure.
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(lines[0].rfind("Ads: waiting for consent", 0), 0u) << lines[0];
    // Drops the note just checked, so that index 0 is now the failure line.
    lines.erase(lines.begin());
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
  }
}

TEST_F(CommandLine, ADamagedPreferencesFileIsSetAsideAndTheGameStarts) {
  // 1e400 is correct JSON but beyond the largest double, about 1.8e308; the second content is a
  // deep nesting that is never closed. The two break the reading in different ways and must end
  // alike.
  for (const char* content : {"{\"ints\": {\"sound\": 1e400}}",
                              "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                              "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
    // A folder per case: a file set aside in the first case would otherwise satisfy the check in
    // the second. The name hides the fixture's `data()` inside the loop.
    testsupport::TempDir data("prefs");
    data.write("prefs.json", content);
    const Result r = run("--headless --scene 3 --animal 1 --frames 2 --data-dir " + data.path.string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Prefs: damaged file '" + data.file("prefs.json") + "' moved to"), std::string::npos)
        << r.output;
    // The part of the name after ".damaged-" is left open, so the folder is searched instead of
    // testing for one path.
    bool aside = false;
    for (const auto& e : fs::directory_iterator(data.path))
      aside = aside || e.path().string().find(".damaged-") != std::string::npos;
    EXPECT_TRUE(aside);
  }
}

TEST_F(CommandLine, AReplayThatIsAFolderIsRefused) {
  // On Linux a folder can be opened for reading and fails only at the first read, which is easily
  // taken for an empty file; the replay must be refused by name instead.
  const Result r = run("--headless " + data() + " --replay " + dir.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(linesOf(r.output), std::vector<std::string>{"moolark: " + dir.string() + ": a folder, not a replay file"});
}

TEST_F(CommandLine, VersionIsTheProjectsOwn) {
  const Result r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, std::string("moolark ") + MOOLARK_VERSION + "\n");
}

// The per-user folder (no --data-dir) under the XDG rules: an empty or relative XDG_DATA_HOME
// counts as unset, and the folder keeps the name it has always had.
TEST_F(CommandLine, TheDataFolderIsUnderTheHomeFolderWhenXdgDataHomeIsUnsetEmptyOrRelative) {
  const std::string home = (dir / "home").string(), xdg = (dir / "xdg").string();
  const std::pair<std::string, std::string> cases[] = {
      {"env -u XDG_DATA_HOME", home + "/.local/share/Moolark/Moolark"},
      {"env XDG_DATA_HOME=", home + "/.local/share/Moolark/Moolark"},
      {"env XDG_DATA_HOME=relative/share", home + "/.local/share/Moolark/Moolark"},
      {"env XDG_DATA_HOME=" + xdg, xdg + "/Moolark/Moolark"},
  };
  for (const auto& [env, folder] : cases) {
    // Three cases expect the same folder under `home`, so a lock file left by the case before
    // would make the next one pass without having created anything.
    fs::remove_all(home);
    fs::remove_all(xdg);
    // `env` takes HOME and the program after the case's own words, so one command line serves both
    // the unset and the assigned forms.
    const std::string cmd =
        env + " HOME=" + home + " " + MOOLARK_BINARY + " --headless --frames 2 --scene 3 --animal 1 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string output;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) output += buf;
    EXPECT_EQ(pclose(p), 0) << env << ": " << output;
    // The lock file is the evidence that the run really used this folder.
    EXPECT_TRUE(fs::exists(folder + "/moolark.lock")) << env;
    // The program inherits the test's working directory, so a relative path taken literally would
    // show up here.
    EXPECT_FALSE(fs::exists("relative")) << env;
  }
}

// A program file with no assets beside it, and none where XDG_DATA_DIRS points.
TEST_F(CommandLine, AProgramWithoutAssetsNamesThePlacesItLookedIn) {
  char magic[4] = {};
  std::ifstream(MOOLARK_BINARY, std::ios::binary).read(magic, sizeof magic);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the E would become part of the escape. A file that cannot be read leaves four zero bytes and
  // skips the test as well.
  if (std::string(magic, 4) !=
      "\x7f"
      "ELF")
    GTEST_SKIP() << "the program runs through its emulator's script, from its own place";
  const fs::path bin = dir / "elsewhere" / "bin";
  fs::create_directories(bin);
  std::error_code ec;
  // A hard link gives the program a second place without copying it, but works only within one
  // file system, hence the copy as a fallback. A symbolic link could be resolved back to the
  // original place.
  fs::create_hard_link(MOOLARK_BINARY, bin / "moolark", ec);
  if (ec) fs::copy_file(MOOLARK_BINARY, bin / "moolark");
  const std::string cmd = "env XDG_DATA_HOME=" + (dir / "none").string() +
                          " XDG_DATA_DIRS=" + (dir / "nowhere").string() + " " + (bin / "moolark").string() +
                          " --headless " + data() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string output;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) output += buf;
  const int raw = pclose(p);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  const std::string e = (dir / "elsewhere").string();
  // The order of the places is part of the check: beside the program, the share folder next to its
  // bin folder, then XDG_DATA_HOME, then XDG_DATA_DIRS.
  EXPECT_EQ(linesOf(output),
            std::vector<std::string>{"moolark: no game assets found (looked in " + e + "/bin/assets, " + e +
                                     "/share/moolark, " + dir.string() + "/none/moolark, " + dir.string() +
                                     "/nowhere/moolark); pass --assets DIR"});
}

// What a desktop sees of the game's window: the log line names the version, and the window's
// class is the desktop entry's name, so that the shell shows it with the entry's icon.
TEST_F(CommandLine, AWindowSaysTheVersionAndCarriesTheDesktopEntrysClass) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no OpenGL under the sanitizers";  // as in the render device's GL test
#endif
  const testsupport::Xvfb server("320x240x24");
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb on this machine";
  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(display);
  const std::string log = (dir / "stderr.txt").string();
  // A child takes its environment when it starts, so DISPLAY is changed only around the start and
  // put back for the tests that follow in this process.
  const pid_t pid = [&] {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
    // empty value is treated like an unset one when it is put back.
    const std::string previous = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", server.display().c_str(), 1);
    const pid_t started = testsupport::startProgram(
        {MOOLARK_BINARY, "--frames", "600", "--size", "160x200", "--data-dir", tmp.file("data")}, log);
    if (previous.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", previous.c_str(), 1);
    return started;
  }();
  std::string windowClass;
  // Polls at most 200 times with 25 ms between, about 5 seconds, since the window appears some
  // time after the program starts.
  for (int i = 0; i < 200 && windowClass.empty(); ++i) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Only direct children of the root window are looked at. That suffices on a bare Xvfb server,
    // where no window manager puts the window into a frame of its own.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned c = 0; c < count && windowClass.empty(); ++c) {
        XClassHint hint{};
        // Gives zero for a window that has no class yet, which is then tried again in the next
        // round. On success both strings belong to the caller and must be freed.
        if (XGetClassHint(display, children[c], &hint)) {
          windowClass = std::string(hint.res_name) + "/" + hint.res_class;
          XFree(hint.res_name);
          XFree(hint.res_class);
        }
      }
      if (children) XFree(children);
    }
    if (windowClass.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  XCloseDisplay(display);
  kill(pid, SIGTERM);  // a quit, as the window's close button gives
  // Also makes sure the program has ended before its log is read below.
  EXPECT_EQ(testsupport::waitProgram(pid), 0);
  EXPECT_EQ(windowClass, std::string(MOOLARK_APP_ID) + "/" + MOOLARK_APP_ID);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(std::string("Platform: Moolark ") + MOOLARK_VERSION + " in a 160x200 window (SDL 2."),
            std::string::npos)
      << text.str();
}

// The packaged assets in a folder of the test's own, with `changes` (relative path, content)
// written over them; its path.
std::string assetsWith(const testsupport::TempDir& tmp,
                       const std::vector<std::pair<std::string, std::string>>& changes) {
  const fs::path copy = tmp.path / "assets";
  // Overwriting lets a test call this once per case: each call first restores the packaged content
  // of files changed before. A changed file that the package does not have would stay.
  fs::copy(MOOLARK_ASSET_DIR, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const auto& [relative, content] : changes) tmp.write("assets/" + relative, content);
  return copy.string();
}

// Bad ad settings stop the start with one line and status 2, like every other outside file
// (nested 100,000 deep it overflowed the stack; too large a number ended as an unexpected error).
TEST_F(CommandLine, BadAdSettingsGiveOneLineAndStatus2) {
  // The brackets are balanced, so the text is correct JSON and its depth alone, far over the 128
  // levels named in the message, is the reason to refuse it.
  const std::string deep =
      R"({"testNetwork":{"videoSeconds":)" + std::string(100000, '[') + std::string(100000, ']') + "}}";
  const std::pair<std::string, std::string> cases[] = {
      {deep, ": line 1: nested deeper than 128 levels"},
      {R"({"testNetwork":{"videoSeconds":1e400}})", ": line 1: number overflow parsing '1e400'"},
  };
  for (const auto& [content, message] : cases) {
    const std::string assets = assetsWith(tmp, {{"settings/ads.json", content}});
    const Result r = run("--headless --scene 3 --animal 1 --frames 2 --assets " + assets + " " + data());
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(linesOf(r.output), std::vector<std::string>{"moolark: " + assets + "/settings/ads.json" + message});
  }
}

// A picture whose header asks for a gigabyte is refused before it is decoded; the game plays on
// without it.
TEST_F(CommandLine, APictureOverTheDecodedBudgetIsLeftOutAndTheGamePlaysOn) {
  // 16384 * 16384 is 268,435,456 pixels; at 4 bytes each that makes the 1024 MiB in the message,
  // 16 times the limit of 64 MiB.
  const testsupport::PngBytes png = testsupport::handMadePng(16384, 16384, 8, 0, {});
  // Built from the iterators so that zero bytes in the picture are kept; from a plain character
  // pointer the string would end at the first one.
  const std::string assets = assetsWith(tmp, {{"sprites/bg/cow.png", std::string(png.begin(), png.end())}});
  const Result r = run("--headless --scene 3 --animal 1 --frames 3 --assets " + assets + " " + data());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("cannot decode '" + assets +
                          "/sprites/bg/cow.png' [picture of 16384x16384 pixels would take "
                          "1024 MiB, over the 64 MiB a picture may take]"),
            std::string::npos)
      << r.output;
}

// A link named like the lock file is not followed (it could create or truncate a file
// anywhere): the start stops with one line, and nothing is made where it points.
TEST_F(CommandLine, ALinkInPlaceOfTheLockFileIsRefusedAndNotFollowed) {
  const fs::path folder = dir / "data";
  fs::create_directories(folder);
  // The link's target does not exist, so a program that followed it while creating the lock would
  // make "elsewhere", which the last check looks for.
  fs::create_symlink(dir / "elsewhere", folder / "moolark.lock");
  const Result r = run("--headless --frames 2 --data-dir " + folder.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(linesOf(r.output), std::vector<std::string>{"moolark: System: cannot lock the data folder '" +
                                                        folder.string() + "' ['" + (folder / "moolark.lock").string() +
                                                        "' is a link, not the game's lock file; remove it]"});
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// A data folder that cannot be written, on a read-only mount (made in a mount namespace of
// the test's own) or without write permission for the user (run as nobody): the game plays,
// says once that nothing will be saved, locks nothing and changes nothing in the folder,
// whatever preferences it holds.
TEST_F(CommandLine, AReadOnlyDataFolderPlaysOnSavesNothingAndChangesNothing) {
  // Permission bits do not hold root back, so under root the second half has to run the game as
  // another user.
  const bool root = ::geteuid() == 0;
  // Tries whether this machine lets the user make a user and mount namespace. Without one, an
  // ordinary user still runs the half that relies on permissions.
  const bool namespaces = std::system("unshare -rm true >/dev/null 2>&1") == 0;
  if (!namespaces && root) GTEST_SKIP() << "neither a mount namespace nor a user without rights to run the game as";
  const std::pair<const char*, const char*> prefs[] = {
      {"empty", ""},
      {"good", R"({"ints":{"PrivacyPolicyAccepted":1,"sound":0},"strings":{}})"},
      {"damaged", R"({"ints":)"},
  };
  for (const bool mount : {true, false}) {
    if (mount && !namespaces) continue;
    for (const auto& [name, content] : prefs) {
      SCOPED_TRACE(std::string(mount ? "read-only mount, " : "no write permission, ") + name + " preferences");
      const fs::path folder = dir / (std::string(mount ? "ro-" : "locked-") + name);
      fs::create_directories(folder);
      // The unprivileged user must be able to pass through the temporary folder and write the tree
      // dump into it.
      fs::permissions(dir, fs::perms::all, fs::perm_options::add);
      // Beside the data folder, not in it: the dump has to be writable, and the listing of the
      // data folder must show nothing but the preferences.
      const std::string tree = folder.string() + "-tree.json";
      const std::string game = std::string(MOOLARK_BINARY) + " --headless --frames 30 --dump-tree " + tree +
                               " --data-dir " + folder.string();
      // The folder's files after the run, and the preferences' bytes, to compare with before.
      const std::string show =
          "; echo \"status $?\"; ls -A " + folder.string() + "; cat " + folder.string() + "/prefs.json";
      std::string script;
      if (mount) {
        // The mount is visible only inside the namespace and goes away with it, so the files must
        // be listed in the same script. The content travels as the inner shell's $0, which keeps
        // its double quotes intact, and is written before the remount makes the folder read-only.
        // If a mount step fails, no status line is printed.
        script = "unshare -rm sh -c 'mount -t tmpfs tmpfs " + folder.string() + " && printf %s \"$0\" > " +
                 folder.string() + "/prefs.json && mount -o remount,ro " + folder.string() + " && { " + game + " 2>&1" +
                 show + "; }' '" + content + "'";
      } else {
        // The file has to be written before the folder loses its write permission in the next
        // step.
        std::ofstream(folder / "prefs.json") << content;
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        script = (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : std::string()) + "sh -c '" + game +
                 " 2>&1" + show + "'";
      }
      Result r;
      FILE* p = popen((script + " 2>&1").c_str(), "r");
      char buf[4096];
      while (p && fgets(buf, sizeof buf, p)) r.output += buf;
      // The result is not used: the game's own exit code is in the echoed status line.
      if (p) pclose(p);
      // What the game said, its status, the folder's files, the preferences' bytes.
      const auto statusAt = r.output.find("status ");
      ASSERT_NE(statusAt, std::string::npos) << r.output;
      const auto said = linesOf(r.output.substr(0, statusAt));
      const auto after = linesOf(r.output.substr(statusAt));
      const auto count = [&](const std::string& start) {
        return std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
      };
      EXPECT_EQ(count("System: the data folder '" + folder.string() + "' cannot be written [" +
                      (mount ? "Read-only file system" : "Permission denied") +
                      "]; the game plays on and saves nothing this time"),
                1)
          << r.output;
      // Empty preferences count as damaged too; only the good ones give no such message.
      EXPECT_EQ(count("Prefs: damaged file '" + folder.string() +
                      "/prefs.json' left as it is in a folder that cannot be written ["),
                std::string(name) == "good" ? 0 : 1)
          << r.output;
      EXPECT_EQ(count("Prefs: cannot"), 0) << r.output;
      ASSERT_GE(after.size(), 2u) << r.output;
      EXPECT_EQ(after[0], "status 0");
      EXPECT_EQ(after[1], "prefs.json") << "no lock, no temporary file, nothing set aside";
      // 11 is the length of "prefs.json\n". All that follows must equal the content byte for byte,
      // so a further file listed after prefs.json fails here as well.
      EXPECT_EQ(r.output.substr(r.output.find("prefs.json\n", statusAt) + 11), content)
          << "the preferences are as they were";
      if (std::string(name) == "good") {
        const auto j = nlohmann::json::parse(std::ifstream(tree));
        EXPECT_EQ(j["scene"], 1) << "the stored acceptance was read: the game starts at the menu";
      }
      // Gives the owner write permission back, without which the files in the folder could not be
      // removed by an ordinary user.
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

}  // namespace
