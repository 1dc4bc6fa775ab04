// Parsing the command line: values in range, one-line errors.
#include "app/Options.h"

#include <gtest/gtest.h>

namespace {

// Takes the vector by value so that a test can pass a braced list of arguments.
std::optional<app::Options> parse(std::vector<std::string> args, std::string* error) {
  return app::parseOptions(args, error);
}

TEST(OptionsTest, LanguageNamesAreTakenInAnyLetterCaseAndSpelledAsThePlatformDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"russian", "Russian"}, {"RUSSIAN", "Russian"}, {"English", "English"},
      {"chinesesimplified", "ChineseSimplified"}, {"uNkNoWn", "Unknown"},
  };
  for (const auto& [given, name] : cases) {
    std::string error;
    const auto o = parse({"--lang", given}, &error);
    ASSERT_TRUE(o) << given << ": " << error;
    EXPECT_EQ(o->language, name);
  }
}

TEST(OptionsTest, AnUnknownLanguageListsTheNamesOnOneLine) {
  // The empty name and the one with a trailing space show that the value is neither defaulted nor
  // trimmed before the lookup.
  for (const char* given : {"Klingon", "", "Russian "}) {
    std::string error;
    EXPECT_FALSE(parse({"--lang", given}, &error)) << given;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // list stays free to change.
    EXPECT_EQ(error.rfind(std::string("--lang: no language '") + given + "'; the names are Afrikaans, ", 0), 0u) << error;
    EXPECT_NE(error.find(", Russian, "), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
