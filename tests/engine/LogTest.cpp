/*
 * Checks how a log message reaches its outputs: attached sinks and an optional file. Messages go
 * in through write, which prefixes a subsystem, or debug, which does not, and the tests compare
 * what came out line by line. The log is state shared by the whole process, so a test that opens a
 * file closes it again with an empty path, and a sink is removed by the id that attach returned.
 */
#include "engine/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testsupport::LogLines;

TEST(LogTest, SinkReceivesOneLinePerMessageWithSubsystemPrefix) {
  LogLines log;
  engine::log::write("Prefs", "damaged file 'a.json'");
  engine::log::debug("Key not found: intro");
  // A line break inside a message becomes a space, which keeps one message to one line.
  engine::log::write("Task", "first\nsecond");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Prefs: damaged file 'a.json'", "Key not found: intro", "Task: first second"}));
}

TEST(LogTest, DetachedSinkHearsNothingAndSinksMayLogOrDetachFromInside) {
  LogLines outer;
  std::vector<std::string> inner;
  // Declared before attach because the sink captures it by reference and needs the id, which is
  // known only once attach has returned.
  int innerId = 0;
  innerId = engine::log::attach([&](std::string_view line) {
    inner.emplace_back(line);
    // Detaching comes before the reply, so the reply goes to the outer sink alone and inner ends
    // with just "A: one".
    engine::log::detach(innerId);
    engine::log::write("Inner", "reply");  // must not deadlock
  });
  engine::log::write("A", "one");
  engine::log::write("A", "two");
  EXPECT_EQ(inner, (std::vector<std::string>{"A: one"}));
  EXPECT_EQ(outer.lines, (std::vector<std::string>{"A: one", "Inner: reply", "A: two"}));
}

TEST(LogTest, FileReceivesEveryLineUntilClosed) {
  LogLines quiet;
  const testsupport::TempDir dir("log");
  const std::string path = dir.file("log.txt");
  ASSERT_TRUE(engine::log::openFile(path));
  engine::log::write("Resources", "missing sprite 'ui/x'");
  engine::log::debug("plain");
  // An empty path closes the current file and counts as success.
  ASSERT_TRUE(engine::log::openFile(""));
  engine::log::write("Resources", "after close");

  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The rest of the header varies from run to run, so only its start is compared; the exact check
  // begins after the first line break.
  ASSERT_EQ(text.rfind("Log: started ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.find('\n') + 1), "Resources: missing sprite 'ui/x'\nplain\n");
  EXPECT_EQ(engine::log::fileError(), "");

  std::string error;
  EXPECT_FALSE(engine::log::openFile("/nonexistent-dir/x/log.txt", &error));
  EXPECT_EQ(error, "cannot write '/nonexistent-dir/x/log.txt' [No such file or directory]");
  // A device that takes the file but none of its lines.
  EXPECT_FALSE(engine::log::openFile("/dev/full", &error));
  // /dev/full can be opened but fails each write, so openFile can report this only because it
  // writes something before it returns.
  EXPECT_EQ(error, "cannot write '/dev/full' [No space left on device]");
  // A failed open is reported through its return value and the error argument; fileError stays
  // empty.
  EXPECT_EQ(engine::log::fileError(), "");
}

// A file that stops taking lines during the run (here a pipe whose reader has gone): the
// first failure is kept, for the run to report as it ends.
TEST(LogTest, ALineThatCannotBeWrittenIsKeptAsTheFilesError) {
  LogLines quiet;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // By default a write to a pipe without a reader kills the process with SIGPIPE. Ignored, the
  // write fails with "Broken pipe" instead, which is the error wanted here.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // On Linux, opening this path opens the pipe behind the descriptor, so the log can be given a
  // pipe by file name.
  const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
  ASSERT_TRUE(engine::log::openFile(path));
  char header[64] = {};
  // The header is read while the reader is still open, which shows that the file worked before it
  // broke. The spare byte keeps the buffer terminated.
  EXPECT_GT(::read(fds[0], header, sizeof header - 1), 0);
  EXPECT_EQ(std::string(header).rfind("Log: started ", 0), 0u);
  ::close(fds[0]);
  engine::log::write("A", "lost");
  engine::log::write("A", "lost too");
  EXPECT_EQ(engine::log::fileError(), "cannot write '" + path + "' [Broken pipe]");
  EXPECT_EQ(quiet.lines, (std::vector<std::string>{"A: lost", "A: lost too"})) << "the other outputs still get them";
  // Closing the file also clears the error it kept.
  engine::log::openFile("");
  EXPECT_EQ(engine::log::fileError(), "");
  ::close(fds[1]);
  std::signal(SIGPIPE, previous);
}

}  // namespace
