// Replay files: every field checked, and a recording of any accepted replay replays the same.
#include "app/Replay.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

TEST(ReplayTest, EveryFieldIsCheckedForTypeAndRange) {
  // The messages are matched as prefixes, so some rows give just the start. Frames 0 and 10000001
  // lie one step outside the range. 1e39 fits a double but not a float, while 1e400 overflows a
  // double and is refused by the JSON parser itself. 18446744073709551615 is the largest unsigned
  // 64-bit number and would turn into -1 if it were converted to a signed one before the check.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"frame":1,"type":"down","id":"a","x":1,"y":2})", "\"id\" is a whole number from -1 (the mouse) to 1023"},
      {R"({"frame":1,"type":"down","id":5e37,"x":1,"y":2})", "\"id\" is a whole number"},
      {R"({"frame":1,"type":"down","id":1.5,"x":1,"y":2})", "\"id\" is a whole number"},
      {R"({"frame":1,"type":"down","id":99999999999,"x":1,"y":2})", "\"id\" is a whole number"},
      {R"({"frame":1,"type":"key","key":5})", "needs \"key\": \"back\", the only key"},
      {R"({"frame":1,"type":"key","key":"home"})", "needs \"key\": \"back\""},
      {R"({"frame":1,"type":"key"})", "needs \"key\": \"back\""},
      {R"({"frame":9223372036854775807,"type":"key","key":"back"})",
       "needs \"frame\", a whole number from 1 to 10000000"},
      {R"({"frame":18446744073709551615,"type":"key","key":"back"})", "needs \"frame\""},
      {R"({"frame":10000001,"type":"key","key":"back"})", "needs \"frame\""},
      {R"({"frame":0,"type":"key","key":"back"})", "needs \"frame\""},
      {R"({"frame":2.5,"type":"key","key":"back"})", "needs \"frame\""},
      {R"({"frame":1,"type":"down","x":1e39,"y":2})", "needs numbers \"x\" and \"y\" within float range"},
      {R"({"frame":1,"type":"down","x":1,"y":-1e39})", "needs numbers \"x\" and \"y\" within float range"},
      {R"({"frame":1,"type":"down","x":1e400,"y":2})", "not a JSON object: number overflow parsing '1e400'"},
      {R"({"frame":1,"type":"down","x":"1","y":2})", "needs numbers \"x\" and \"y\""},
      {R"({"frame":1,"type":"down","y":2})", "needs numbers \"x\" and \"y\""},
      {R"({"frame":1,"type":7})", "needs \"type\""},
      {R"({"frame":1,"type":"jump"})", "unknown type 'jump'"},
      {R"({"frame":1,"frame":2,"type":"key","key":"back"})", "\"frame\" appears twice"},
      {R"({"frame":1,"type":"down","x":1,"y":2,"z":3})", "unknown field \"z\""},
      {R"({"frame":1,"type":"key","key":"back","x":1})", "a key has no \"id\", \"x\" or \"y\""},
      {R"([1])", "not a JSON object"},
      {"{\"frame\":1,", "not a JSON object: parse error"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    app::Replay replay;
    std::string error;
    EXPECT_FALSE(replay.loadText(std::string("{\"frame\":1,\"type\":\"key\",\"key\":\"back\"}\n\n") + line + "\n",
                                 "r.jsonl", &error));
    EXPECT_EQ(error.rfind(std::string("r.jsonl: line 3: ") + message, 0), 0u) << error;
    // The valid first line was read before the failure, yet nothing of it may remain in the
    // replay: its frame would make this 1.
    EXPECT_EQ(replay.lastFrame(), 0);
  }
}

TEST(ReplayTest, ARecordingOfAnyAcceptedReplayReplaysTheSame) {
  app::Replay replay;
  std::string error;
  // The input sits at the edges of what is accepted: the highest frame and id, the mouse's -1, a
  // missing id, coordinates near the float limit, and 16777217, which a float cannot hold exactly.
  // The highest frame comes first, so the lines are not in frame order.
  ASSERT_TRUE(replay.loadText(R"({"frame":10000000,"type":"up","id":1023,"x":3.4e38,"y":-3.4e38}
{"frame":1,"type":"down","x":0.1,"y":1e-45}
{"frame":1,"type":"move","id":-1,"x":-0,"y":16777217}
{"frame":1,"type":"key","key":"back"}
{"frame":2,"type":"cancel","id":3,"x":12,"y":5})",
                              "in.jsonl", &error))
      << error;
  EXPECT_EQ(replay.lastFrame(), 10000000);
  const std::string first = replay.recorded();
  app::Replay again;
  ASSERT_TRUE(again.loadText(first, "out.jsonl", &error)) << error << "\n" << first;
  // Two recordings are compared, not a recording with the input. The recorder may order lines and
  // spell numbers in its own way, as long as reading its output back changes nothing.
  EXPECT_EQ(again.recorded(), first);
  // Three events share frame 1, which is listed once, and the frames come out ascending although
  // the input began with the last one.
  EXPECT_EQ(again.frames(), (std::vector<long long>{1, 2, 10000000}));
}

TEST(ReplayTest, AFolderIsNotAReplay) {
  testsupport::TempDir dir;
  app::Replay replay;
  std::string error;
  // Opening a folder for reading can succeed on Linux and fail at the first read, so it needs a
  // check of its own to get a clear message.
  EXPECT_FALSE(replay.load(dir.path.string(), &error));
  EXPECT_EQ(error, dir.path.string() + ": a folder, not a replay file");
  EXPECT_FALSE(replay.load(dir.file("none.jsonl"), &error));
  // The error string is reused from the failure before, so the exact comparison also shows that a
  // message replaces the old text and is not appended to it.
  EXPECT_EQ(error, dir.file("none.jsonl") + ": cannot open the replay file");
}

}  // namespace
