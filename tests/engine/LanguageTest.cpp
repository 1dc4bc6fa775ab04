/*
 * Checks the two-way mapping between system locale strings and the language names the engine uses.
 * A parameterized test feeds locale spellings to languageNameFromLocale, and a plain test checks
 * the tags from languageTag, then passes the tag of each listed name back through
 * languageNameFromLocale. The two functions are therefore held to agree: a new name in
 * languageNames needs both a tag and a locale rule that reads that tag back.
 */
#include <gtest/gtest.h>

#include "engine/Platform.h"

namespace {

struct LocaleCase {
  const char* locale;
  const char* name;
};

// Empty on purpose: it only ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class LanguageNameFromLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(LanguageNameFromLocale, MapsLocaleToPlatformName) {
  EXPECT_EQ(engine::languageNameFromLocale(GetParam().locale), GetParam().name) << GetParam().locale;
}

// Each LocaleCase becomes a test of its own. For Chinese the script outranks the region: zh_HK
// alone is Traditional, yet zh-Hans-HK is Simplified. The language part must match as a whole, so
// "russian" is Unknown although it begins with "ru", and "_RU" has a region but no language.
INSTANTIATE_TEST_SUITE_P(Locales, LanguageNameFromLocale,
                         testing::Values(
                             // the languages the game's tables know
                             LocaleCase{"ru", "Russian"}, LocaleCase{"uk", "Ukrainian"}, LocaleCase{"en", "English"},
                             LocaleCase{"ja", "Japanese"}, LocaleCase{"de", "German"}, LocaleCase{"pt", "Portuguese"},
                             LocaleCase{"ko", "Korean"}, LocaleCase{"fr", "French"}, LocaleCase{"es", "Spanish"},
                             LocaleCase{"it", "Italian"}, LocaleCase{"pl", "Polish"}, LocaleCase{"tr", "Turkish"},
                             // regions, encodings and case as systems report them
                             LocaleCase{"ru_RU", "Russian"}, LocaleCase{"uk-UA", "Ukrainian"},
                             LocaleCase{"pt_BR.UTF-8", "Portuguese"}, LocaleCase{"de_DE@euro", "German"},
                             LocaleCase{"EN_us", "English"}, LocaleCase{"iw", "Hebrew"},
                             // Chinese by script, then region
                             LocaleCase{"zh", "ChineseSimplified"}, LocaleCase{"zh_CN", "ChineseSimplified"},
                             LocaleCase{"zh_Hans", "ChineseSimplified"}, LocaleCase{"zh-Hans-HK", "ChineseSimplified"},
                             LocaleCase{"zh_TW", "ChineseTraditional"}, LocaleCase{"zh_HK", "ChineseTraditional"},
                             LocaleCase{"zh_Hant", "ChineseTraditional"},
                             LocaleCase{"zh-Hant-CN", "ChineseTraditional"},
                             // nothing we know
                             LocaleCase{"", "Unknown"}, LocaleCase{"xx", "Unknown"}, LocaleCase{"C", "Unknown"},
                             LocaleCase{"russian", "Unknown"}, LocaleCase{"_RU", "Unknown"}));

}  // namespace

TEST(LanguageTag, NamesEveryLanguageAsAPageDoesAndReadsBackAsItsName) {
  // Names are matched exactly, case included, so "german" gets an empty tag just like the unlisted
  // "Klingon".
  const std::pair<const char*, const char*> cases[] = {{"English", "en"},
                                                       {"Russian", "ru"},
                                                       {"German", "de"},
                                                       {"Japanese", "ja"},
                                                       {"Portuguese", "pt"},
                                                       {"ChineseSimplified", "zh-Hans"},
                                                       {"ChineseTraditional", "zh-Hant"},
                                                       {"Hebrew", "he"},
                                                       {"Indonesian", "id"},
                                                       {"Unknown", ""},
                                                       {"Klingon", ""},
                                                       {"german", ""}};
  for (const auto& [name, tag] : cases) EXPECT_EQ(engine::languageTag(name), tag) << name;
  for (const std::string& name : engine::languageNames()) {
    // Unknown has no tag to read back. The fixed cases cover it in both directions: its tag is
    // empty, and an empty locale gives Unknown.
    if (name == "Unknown") continue;
    // For example ChineseTraditional becomes "zh-Hant", which must read back as ChineseTraditional
    // and not as the Simplified that plain "zh" gives.
    EXPECT_EQ(engine::languageNameFromLocale(engine::languageTag(name)), name) << name;
  }
}
