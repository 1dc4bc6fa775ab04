// Parsing the command line: values in range, one-line errors.
#include "app/Options.h"

#include <gtest/gtest.h>

namespace {

// Arguments are given as they follow the program name; the name itself is not part of the list.
std::optional<app::Options> parse(std::vector<std::string> args, std::string* error) {
  return app::parseOptions(args, error);
}

TEST(OptionsTest, LanguageNamesAreTakenInAnyLetterCaseAndSpelledAsThePlatformDoes) {
  // The left side is what the user types, the right side the spelling that must end up in the
  // options. "chinesesimplified" shows that a capital inside the name is restored too, not just
  // the first letter.
  const std::pair<const char*, const char*> cases[] = {
      {"russian", "Russian"}, {"RUSSIAN", "Russian"},
      {"English", "English"}, {"chinesesimplified", "ChineseSimplified"},
      {"uNkNoWn", "Unknown"},
  };
  for (const auto& [given, name] : cases) {
    std::string error;
    const auto o = parse({"--lang", given}, &error);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(o) << given << ": " << error;
    EXPECT_EQ(o->language, name);
  }
}

TEST(OptionsTest, AnUnknownLanguageListsTheNamesOnOneLine) {
  // The empty string must not fall back to a default language, and "Russian " with its trailing
  // space must not be trimmed into a match.
  for (const char* given : {"Klingon", "", "Russian "}) {
    std::string error;
    EXPECT_FALSE(parse({"--lang", given}, &error)) << given;
    // rfind with position 0 can match at index 0 alone, so this is a prefix test. The rejected
    // value is echoed between the quotes exactly as typed.
    EXPECT_EQ(error.rfind(std::string("--lang: no language '") + given + "'; the names are Afrikaans, ", 0), 0u)
        << error;
    // The commas on both sides tie the match to the list of names: for the input "Russian " the
    // echoed value stands between quotes and would not satisfy it.
    EXPECT_NE(error.find(", Russian, "), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Every option with a value, in both spellings: the same options come out.
TEST(OptionsTest, AValueAfterAnEqualsSignIsTheSameAsTheNextArgument) {
  // Each value has to differ from that option's default, or the last check of the loop fails.
  // "/a=b" carries an equals sign of its own, so "--assets=/a=b" also tests where the split is
  // made. A new option needs a row here and a place in the string below.
  const std::pair<const char*, const char*> cases[] = {
      {"--size", "360x640"},
      {"--assets", "/a=b"},
      {"--data-dir", "d"},
      {"--lang", "german"},
      {"--scene", "3"},
      {"--animal", "2"},
      {"--frames", "9"},
      {"--fixed-dt", "0.5"},
      {"--replay", "r"},
      {"--record", "w"},
      {"--screenshot", "4:s=1.png"},
      {"--dump-tree", "t"},
      {"--audio-out", "a"},
      {"--ads", "nofill"},
      {"--parental-gate", "off"},
      {"--seed", "7"},
      {"--log", "l"},
  };
  // Flattens the options into one comparable string. An unset optional is written as 0, so a row
  // that gave 0 for such an option would look like the default.
  auto fields = [](const app::Options& o) {
    std::string shots;
    for (const auto& s : o.screenshots) shots += std::to_string(s.frame) + ":" + s.file;
    return std::to_string(o.width) + "x" + std::to_string(o.height) + "|" + o.assetDir + "|" + o.dataDir + "|" +
           o.language + "|" + std::to_string(o.scene) + "|" + std::to_string(o.animal.value_or(0)) + "|" +
           std::to_string(o.frames.value_or(0)) + "|" + std::to_string(o.fixedDt.value_or(0)) + "|" + o.replayFile +
           "|" + o.recordFile + "|" + shots + "|" + o.dumpTreeFile + "|" + o.audioOutFile + "|" + o.adsMode + "|" +
           std::to_string(o.parentalGate) + "|" + std::to_string(o.seed) + "|" + o.logFile;
  };
  const std::string defaults = fields(app::Options{});
  for (const auto& [name, value] : cases) {
    std::string error;
    const auto apart = parse({name, value}, &error);
    ASSERT_TRUE(apart) << name << ": " << error;
    const auto joined = parse({std::string(name) + "=" + value}, &error);
    ASSERT_TRUE(joined) << name << ": " << error;
    EXPECT_EQ(fields(*joined), fields(*apart)) << name;
    // Equality alone would also hold if both spellings were ignored; differing from the defaults
    // shows that the value arrived.
    EXPECT_NE(fields(*joined), defaults) << name;
  }
}

TEST(OptionsTest, AnAttachedValueIsCheckedAsAnyValueIsAndAFlagTakesNone) {
  // An empty text after '=' still counts as a value: "--size=" gets the range error and "--help="
  // is refused. An unknown option is reported with the whole argument, value included, and a
  // single dash does not introduce a long option.
  const std::pair<const char*, const char*> cases[] = {
      {"--size=10", "--size: expected WxH between 16 and 16384, got '10'"},
      {"--size=", "--size: expected WxH between 16 and 16384, got ''"},
      {"--ads=maybe", "--ads: expected fill, nofill, fail, slow or off, got 'maybe'"},
      {"--headless=yes", "--headless: takes no value, got 'yes'"},
      {"--version=2", "--version: takes no value, got '2'"},
      {"--help=", "--help: takes no value, got ''"},
      {"--bogus=1", "unknown option '--bogus=1'"},
      {"-size=360x640", "unknown option '-size=360x640'"},
  };
  for (const auto& [arg, want] : cases) {
    std::string error;
    EXPECT_FALSE(parse({arg}, &error)) << arg;
    EXPECT_EQ(error, want);
  }
  // Only the first '=' separates: the rest belongs to the value.
  std::string error;
  // The two flags behind the attached value must survive. If the parser also took the next
  // argument as the value, "--version" would be swallowed and its flag would stay false.
  const auto o = parse({"--data-dir==x=", "--version", "--headless"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->dataDir, "=x=");
  EXPECT_TRUE(o->version);
  EXPECT_TRUE(o->headless);
}

}  // namespace
