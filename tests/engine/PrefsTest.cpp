/*
 * Checks that the preferences store keeps its values through reloads, bad files, failed writes,
 * killed processes and competing writers. Setters change memory and mark the store dirty, flush
 * writes it to disk, and a fresh Preferences on the same path calls load to show what really
 * arrived there. The tests also watch the folder itself: a file that cannot be used is renamed
 * with ".damaged-", and a write in progress has ".tmp-" in its name. Two tests fork children that
 * use the store and leave through _exit or a kill, so they never return into the test runner.
 */
#include "engine/Prefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/Json.h"
#include "engine/Log.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using testsupport::LogLines;
using testsupport::TempDir;

std::vector<fs::path> damagedFiles(const TempDir& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir.path))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read right after the call.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

/// Temporary files of writes in progress or killed ("prefs.json.tmp-...").
int tempFiles(const TempDir& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir.path))
    n += e.path().filename().string().find(".tmp-") != std::string::npos;
  return n;
}

TEST(PrefsTest, ValuesSurviveAReloadAndTypesDoNotMix) {
  TempDir dir;
  const std::string path = dir.file("prefs.json");
  {
    engine::Preferences p(path);
    ASSERT_TRUE(p.load());  // no file yet: an empty store
    p.setInt("PrivacyPolicyAccepted", 1);
    p.setInt("music_status_key_this", -7);
    p.setInt("Cow", 0);
    p.setString("name", "Бурёнка \"quoted\"");
    p.setString("gone", "x");
    p.deleteKey("gone");
    EXPECT_TRUE(p.isDirty());
    ASSERT_TRUE(p.flush());
    EXPECT_FALSE(p.isDirty());
  }
  // A second object, so the values below can come only from the file.
  engine::Preferences p(path);
  ASSERT_TRUE(p.load());
  EXPECT_EQ(p.getInt("PrivacyPolicyAccepted"), 1);
  EXPECT_EQ(p.getInt("music_status_key_this"), -7);
  EXPECT_TRUE(p.hasKey("Cow"));
  // A stored 0 is not the same as an absent key: the fallback 5 must not be used.
  EXPECT_EQ(p.getInt("Cow", 5), 0);
  EXPECT_EQ(p.getString("name"), "Бурёнка \"quoted\"");
  EXPECT_FALSE(p.hasKey("gone"));
  // An absent int is 0; a value of the other type reads as the fallback.
  EXPECT_EQ(p.getInt("sound"), 0);
  EXPECT_FALSE(p.hasKey("sound"));
  EXPECT_EQ(p.getInt("name", 3), 3);
  EXPECT_EQ(p.getString("Cow", "none"), "none");
  EXPECT_EQ(tempFiles(dir), 0);
}

TEST(PrefsTest, OnlyRealChangesMakeTheStoreDirty) {
  TempDir dir;
  engine::Preferences p(dir.file("prefs.json"));
  p.setInt("sound", 1);
  ASSERT_TRUE(p.flush());
  // Setting the value already held, or deleting a key that is not there, must not cause another
  // write.
  p.setInt("sound", 1);
  p.deleteKey("absent");
  EXPECT_FALSE(p.isDirty());
  p.setString("sound", "1");  // a type change is a change
  EXPECT_TRUE(p.isDirty());
}

TEST(PrefsTest, DamagedFileIsMovedAsideWithOneLogLineAndDefaultsAreUsed) {
  // Each content breaks one rule of the format: valid JSON, an object at the top, known sections,
  // the right type and range, no repeats, limited depth. 4294967296 is 2^32, which would become 0
  // if it were cut to 32 bits.
  const struct {
    const char* content;
    const char* reason;
  } cases[] = {
      {"", "parse error"},
      {"{\"ints\": {\"sound\": 1", "parse error"},
      {"[1, 2]", "not an object"},
      {"{\"ints\": {\"sound\": \"1\"}}", "int 'sound' is not an integer"},
      {"{\"ints\": {\"sound\": 1.5}}", "int 'sound' is not an integer"},
      {"{\"ints\": {\"sound\": 4294967296}}", "int 'sound' is out of range"},
      {"{\"strings\": {\"name\": 3}}", "string 'name' is not a string"},
      {"{\"floats\": {}}", "unknown section 'floats'"},
      {"{\"ints\": {\"sound\": 1e400}}", "line 1: number overflow parsing '1e400'"},
      {"{\"ints\": {\"sound\": 1, \"sound\": 0}}", "key 'sound' appears twice"},
      {"{\"ints\": {}, \"ints\": {}}", "section 'ints' appears twice"},
      {"{\"strings\": {\"x\": "
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[",
       "nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    const std::string path = dir.file("prefs.json");
    writeFile(path, c.content);
    LogLines log;
    engine::Preferences p(path);
    EXPECT_FALSE(p.load());
    // Nothing is salvaged from a damaged file. In the repeated-key case "sound" has a readable
    // first value of 1, yet the store still comes up empty.
    EXPECT_FALSE(p.hasKey("sound"));
    EXPECT_EQ(p.getInt("sound"), 0);

    const auto aside = damagedFiles(dir);
    // Stops the case here on a mismatch, because aside[0] is used below.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), c.content);  // kept for a bug report
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(log.lines.size(), 1u);
    // The new name is not known beforehand, so it is taken from the folder; the reason is searched
    // for separately since its exact text may go on.
    const std::string expectedStart = "Prefs: damaged file '" + path + "' moved to '" + aside[0].string() + "' [";
    EXPECT_EQ(log.lines[0].rfind(expectedStart, 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << log.lines[0];

    // The store keeps working and writes a fresh file.
    p.setInt("sound", 1);
    ASSERT_TRUE(p.flush());
    engine::Preferences again(path);
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.getInt("sound"), 1);
  }
}

TEST(PrefsTest, AFolderInPlaceOfTheFileIsSetAsideAsAFolder) {
  TempDir dir;
  const std::string path = dir.file("prefs.json");
  // The inner folder shows that the whole tree is moved, not just an empty folder replaced.
  fs::create_directories(path + "/inside");
  LogLines log;
  engine::Preferences p(path);
  EXPECT_FALSE(p.load());
  ASSERT_EQ(damagedFiles(dir).size(), 1u);
  EXPECT_TRUE(fs::is_directory(damagedFiles(dir)[0] / "inside"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("[a folder, not a file]"), std::string::npos) << log.lines[0];
  p.setInt("sound", 1);
  EXPECT_TRUE(p.flush());
}

TEST(PrefsTest, FailedWriteStaysDirtyAndIsLoggedOnceThoughRetriedEveryFrame) {
  TempDir dir;
  // A regular file stands where the parent folder of prefs.json should be, so the path cannot be
  // created and the system answers "Not a directory".
  writeFile(dir.file("blocker"), "a file where a folder should be");
  const std::string path = dir.file("blocker/prefs.json");
  LogLines log;
  engine::Preferences p(path);
  p.setInt("sound", 1);
  // Each failed flush leaves the store dirty, so a caller may simply try again every frame; only
  // the first of these three failures is logged.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(p.flush());
  EXPECT_TRUE(p.isDirty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Prefs: cannot write '" + path + "' [Not a directory]");

  fs::remove(dir.file("blocker"));  // the folder can be made now
  // The same object recovers without a new setInt: flush creates the missing folder and writes the
  // value still held in memory.
  EXPECT_TRUE(p.flush());
  EXPECT_FALSE(p.isDirty());
  engine::Preferences again(path);
  EXPECT_TRUE(again.load());
  EXPECT_EQ(again.getInt("sound"), 1);
}

TEST(PrefsTest, MemoryOnlyStoreWritesNothing) {
  // Without a path, load and flush succeed and flush still clears the dirty mark, so callers need
  // no special case.
  engine::Preferences p;
  EXPECT_TRUE(p.load());
  p.setInt("sound", 1);
  EXPECT_TRUE(p.flush());
  EXPECT_FALSE(p.isDirty());
  EXPECT_EQ(p.getInt("sound"), 1);
}

// The text depends on n, so it can be checked against the counter saved with it: payloadFor(27) is
// 20000 times 'b' and then "27". The length also gives a kill more time to land inside a write.
std::string payloadFor(int n) { return std::string(20000, static_cast<char>('a' + n % 26)) + std::to_string(n); }

// A child process writes in a tight loop and is killed at random moments; whatever moment the
// kill lands on, the file holds one complete earlier write, never a mix or a torn one.
TEST(PrefsTest, FileSurvivesAProcessKilledInTheMiddleOfABurstOfWrites) {
  TempDir dir;
  const std::string path = dir.file("prefs.json");
  {
    engine::Preferences p(path);
    p.setInt("counter", 0);
    p.setString("payload", payloadFor(0));
    ASSERT_TRUE(p.flush());
  }
  // The fixed seed repeats the same pauses, though where each kill lands still depends on
  // scheduling.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> pauseMicros(0, 3000);
  int last = 0, interruptedWrites = 0;
  for (int kill = 0; kill < 50; ++kill) {
    // Through this pipe the child reports its first finished write. Killing it earlier could leave
    // the counter unchanged, and the check that it grew would fail.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      engine::log::setStderrEnabled(false);
      engine::Preferences p(path);
      // The child leaves by _exit, so it does not run the exit handlers it inherited from the test
      // process. The codes 3, 4 and 5 tell a failed load, flush and report apart.
      if (!p.load()) ::_exit(3);
      // Goes on from the counter on disk, so the numbers keep rising from one child to the next.
      for (int n = p.getInt("counter") + 1;; ++n) {
        p.setInt("counter", n);
        p.setString("payload", payloadFor(n));
        if (!p.flush()) ::_exit(4);
        if (ready[1] >= 0) {  // one write is done: the kill may come at any moment now
          const char byte = 1;
          if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
          ::close(ready[1]);
          // Marks the report as sent, so later rounds of the loop only write preferences.
          ready[1] = -1;
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    // Returns 0 instead of 1 if the child ended before reporting. That works only because the
    // parent has already closed its own write end; otherwise the read would wait forever.
    const bool childWrote = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (childWrote) ::usleep(pauseMicros(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that left by itself was not stopped by the signal, so its round proves nothing. The
    // status is printed raw: on Linux, exit code 4 shows as 1024.
    ASSERT_TRUE(childWrote && WIFSIGNALED(status)) << "child ended by itself, status " << status;
    // Counted before the load below, which may remove temporary files.
    interruptedWrites += tempFiles(dir);

    engine::Preferences p(path);
    ASSERT_TRUE(p.load()) << "damaged after kill " << kill;
    const int counter = p.getInt("counter");
    // Strictly greater, because the child finished at least one write of last + 1 before the kill.
    EXPECT_GT(counter, last);
    // Counter and payload belong to one write, so a mismatch means that parts of two writes were
    // mixed.
    ASSERT_EQ(p.getString("payload"), payloadFor(counter)) << "torn write after kill " << kill;
    last = counter;
  }
  EXPECT_TRUE(damagedFiles(dir).empty());
  // Only recorded: whether a kill lands inside a write is chance, so no number can be demanded.
  RecordProperty("interruptedWrites", interruptedWrites);
}

TEST(PrefsTest, LoadRemovesTemporariesOfKilledWritesButNotOfWritesInFlight) {
  TempDir dir;
  const std::string old = dir.write("prefs.json.tmp-Killed", "{\"ints\": {");
  const std::string young = dir.write("prefs.json.tmp-Flight", "{\"ints\": {");
  // Both files are cut short in the same way and differ only in age. The one from five minutes ago
  // counts as abandoned, while the fresh one may belong to a process that is still writing.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  engine::Preferences p(dir.file("prefs.json"));
  EXPECT_TRUE(p.load());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(young));
}

// Two processes writing one file at once, which the data-folder lock keeps two games from
// doing: still no write fails and no reader ever finds the file half-written.
TEST(PrefsTest, TwoWritersOnOneFileNeverFailNorTearIt) {
  TempDir dir;
  const std::string path = dir.file("prefs.json");
  constexpr int kWriters = 2, kWrites = 300;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    // The parent goes on to fork the next writer. Only a child runs the rest of the body, and its
    // _exit keeps it from forking children of its own.
    if (children[w] != 0) continue;
    engine::log::setStderrEnabled(false);
    engine::Preferences p(path);
    p.load();
    int failures = 0, torn = 0;
    for (int n = 1; n <= kWrites; ++n) {
      p.setInt("writer" + std::to_string(w), n);
      p.setString("payload", payloadFor(n));
      failures += !p.flush();
      try {
        // Reads the raw text instead of using load, which would move a bad file aside and disturb
        // the other writer. Either process may have written last, so only the shape is checked,
        // not the values.
        const auto doc = engine::parseJson(readFile(path));
        torn += !doc.is_object() || !doc.contains("ints");
      } catch (const engine::JsonError&) {
        ++torn;
      }
    }
    // The child's memory is not shared, so its counts travel through a file. The temporary stream
    // closes before _exit, which would not flush it.
    std::ofstream(dir.file("result" + std::to_string(w))) << failures << ' ' << torn;
    ::_exit(0);
  }
  int failures = 0, torn = 0;
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ::waitpid(children[w], &status, 0);
    // Makes sure the child reached its end, so its result file was written before it is read here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int f = 0, t = 0;
    std::ifstream(dir.file("result" + std::to_string(w))) >> f >> t;
    failures += f;
    torn += t;
  }
  RecordProperty("writes", kWriters * kWrites);
  // The totals are recorded before they are checked, so a failing run reports them too.
  RecordProperty("failedWrites", failures);
  RecordProperty("tornReads", torn);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  engine::Preferences after(path);
  EXPECT_TRUE(after.load());
  RecordProperty("damagedFiles", static_cast<int>(damagedFiles(dir).size()));
  EXPECT_TRUE(damagedFiles(dir).empty());
  EXPECT_EQ(tempFiles(dir), 0);
}

}  // namespace
