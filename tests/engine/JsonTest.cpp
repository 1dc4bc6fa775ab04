// The reader every outside JSON document goes through, and the bounded quoting of values.
#include "engine/Json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using engine::Json;

// Gives 2 * depth characters with an empty array at the centre, so nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each case expects a throw, the line where reading stopped, and a message that starts as given.
// rfind(text, 0) looks at position 0 alone, so a result of 0 means "starts with" and the tail of
// the message stays free to vary.
TEST(JsonTest, EveryBadTextIsAJsonErrorWithItsLine) {
  const struct {
    std::string text;
    std::size_t line;
    const char* message;
  } cases[] = {
      {"{\"sound\": 1e400}", 1, "number overflow parsing '1e400'"},
      {"[1,\n-1e999]", 2, "number overflow parsing '-1e999'"},
      {"{\"a\": 1,\n\n  \"b\": }", 3, "parse error: syntax error while parsing value"},
      {"", 1, "parse error: syntax error while parsing value - unexpected end of input"},
      {"{\"a\": \"\xff\"}", 1, "parse error: syntax error while parsing value - invalid string"},
      {"\n" + nested(20000), 2, "nested deeper than 128 levels"},
      {nested(129), 1, "nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters because one of the texts is over 40000 long.
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      engine::parseJson(c.text);
      // Reached only if the parser returned. It marks the test failed without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const engine::JsonError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_EQ(e.located().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
  }
  // The limit is inclusive: 128 levels pass where 129 are refused above. The size is 1 because the
  // outermost array holds just the next one.
  EXPECT_EQ(engine::parseJson(nested(128)).size(), 1u);
  EXPECT_EQ(engine::parseJson(" {\"a\": [1, 2.5, \"x\", null, true]} ")["a"][1], 2.5);
}

TEST(JsonTest, RepeatedKeysAreKeptUnderMarkedNames) {
  const Json j = engine::parseJson(R"({"a": 1, "b": 0, "a": 2, "a": 3})");
  EXPECT_EQ(j["a"], 1);  // the first copy keeps the name
  int copies = 0;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // duplicateOf gives the original key for a marked name and an empty string for a plain one, so
    // the first "a" is not counted and two copies remain.
    if (engine::duplicateOf(it.key()) == "a") {
      ++copies;
      EXPECT_TRUE(it.value() == 2 || it.value() == 3);
    }
  }
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(engine::duplicateOf("a"), "");
  EXPECT_EQ(engine::duplicateOf(""), "");
}

TEST(JsonTest, QuotingIsCutAndCostsLittleForHugeOrDeepValues) {
  Json deep = Json::array();
  // Walks down by pointer instead of recursing. Each array gets a single element, so no vector
  // that holds the target of this pointer grows again and the pointer stays valid.
  Json* at = &deep;
  for (int i = 0; i < 100000; ++i) {
    at->push_back(Json::array());
    at = &at->back();
  }
  // The default limit counts the dots: 37 brackets and 3 dots make 40 bytes, as do the quote, 36
  // letters and 3 dots on the next line.
  EXPECT_EQ(engine::quoteJson(deep), std::string(37, '[') + "...");
  EXPECT_EQ(engine::quoteJson(Json(std::string(1 << 20, 'x'))), "\"" + std::string(36, 'x') + "...");
  EXPECT_EQ(engine::quoteJson(Json{{"k", {1, 2}}}), R"({"k":[1,2]})");
  EXPECT_EQ(engine::quoteJson(Json("ж"), 3), "...");               // never half a character
  EXPECT_EQ(engine::quoteJson(Json("\xff")), "\"\xEF\xBF\xBD\"");  // bytes that are not UTF-8 still quote
}

TEST(JsonTest, NumbersFitOnlyWhereTheyAreRepresentable) {
  float f = 0;
  EXPECT_TRUE(engine::fitsFloat(Json(3.4e38), &f));
  EXPECT_TRUE(engine::fitsFloat(Json(-7), &f));
  EXPECT_EQ(f, -7.0f);
  EXPECT_FALSE(engine::fitsFloat(Json(1e40), &f));
  EXPECT_FALSE(engine::fitsFloat(Json("1"), &f));
  long long i = 0;
  EXPECT_TRUE(engine::fitsInteger(Json(INT_MAX), INT_MIN, INT_MAX, &i));
  // 4294967301 is 2^32 + 5, which would pass for 5 if it were narrowed to 32 bits before the range
  // check.
  EXPECT_FALSE(engine::fitsInteger(Json(4294967301LL), INT_MIN, INT_MAX, &i));
  // The largest unsigned 64-bit value would turn into -1 if it were read as signed.
  EXPECT_FALSE(engine::fitsInteger(Json(18446744073709551615ULL), 0, LLONG_MAX, &i));
  EXPECT_FALSE(engine::fitsInteger(Json(-1), 0, 5, &i));
  EXPECT_FALSE(engine::fitsInteger(Json(1.0), 0, 5, &i));  // a float is not an integer
  EXPECT_TRUE(engine::fitsInteger(Json(5u), 0, 5, &i));
  EXPECT_EQ(i, 5);
}

}  // namespace
