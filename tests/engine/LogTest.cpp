/*
 * Checks what engine::log delivers to its two kinds of output, attached sinks and a file. LogLines
 * gathers the lines that reach a sink, and the same write and debug calls feed the file while it
 * is open.
 */
#include "engine/Log.h"

#include <gtest/gtest.h>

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
  // The newline comes out as a space, which keeps one message on one line.
  engine::log::write("Task", "first\nsecond");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Prefs: damaged file 'a.json'", "Key not found: intro",
                                                 "Task: first second"}));
}

TEST(LogTest, DetachedSinkHearsNothingAndSinksMayLogOrDetachFromInside) {
  LogLines outer;
  std::vector<std::string> inner;
  // Declared before the lambda, which captures it by reference and so sees the id that attach
  // returns later.
  int innerId = 0;
  innerId = engine::log::attach([&](std::string_view line) {
    inner.emplace_back(line);
    // Detaching comes before the reply. Otherwise the reply would reach this same sink and call it
    // again without end.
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
  ASSERT_TRUE(engine::log::openFile(""));
  engine::log::write("Resources", "after close");

  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "Resources: missing sprite 'ui/x'\nplain\n");

  EXPECT_FALSE(engine::log::openFile("/nonexistent-dir/x/log.txt"));
  ASSERT_FALSE(quiet.lines.empty());
  // Only the beginning is compared; the reason in brackets is left open.
  EXPECT_EQ(quiet.lines.back().rfind("Log: cannot open log file '/nonexistent-dir/x/log.txt' [", 0), 0u);
}

}  // namespace
