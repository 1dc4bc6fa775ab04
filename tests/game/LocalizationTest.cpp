// Built-in string tables, their language rules and the language log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "localisation/ImageLocalizer.h"
#include "localisation/L18n.h"
#include "localisation/LanguageController.h"
#include "localisation/Localization.h"
#include "support/TestSupport.h"
#include "ui/SFun.h"

using namespace gametest;

namespace {

using testsupport::LogLines;

// Returned by pointer so that a test can end one world before it builds the next.
// Localization::inst is shared by all tests, and its answers follow the language of the world in
// use, so keep the result alive while reading texts.
std::unique_ptr<World> worldIn(const std::string& language) {
  WorldOptions options;
  options.language = language;
  return std::make_unique<World>(gameScene(Json::array(), Json::array()), options);
}

}  // namespace

TEST(LocalizationTest, RussianAndUkrainianGetRussianTextsOthersEnglish) {
  // "Unknown" stands for any language without a rule of its own: it falls back to English just as
  // German and Japanese do.
  const std::pair<const char*, const char*> cases[] = {
      {"Russian", "Мое время: "}, {"Ukrainian", "Мое время: "}, {"English", "My time: "},
      {"German", "My time: "},    {"Japanese", "My time: "},    {"Unknown", "My time: "},
  };
  for (const auto& [language, text] : cases) {
    auto w = worldIn(language);
    EXPECT_EQ(Localization::inst.GetString("mytime"), text) << language;
  }
}

TEST(LocalizationTest, EveryTextInBothLanguagesKeepsItsBlanks) {
  // Texts are compared whole, so a blank at the end counts: "My time: " without its last one would
  // fail. The two languages can differ in this, as appName ends in a blank in Russian and not in
  // English.
  const struct {
    const char* key;
    const char* english;
    const char* russian;
  } table[] = {
      {"ShowAdDesc", "Open new element for viewing ads?", "Открыть новый элемент после просмотра рекламы?"},
      {"do", "Yes", "Да"},
      {"ErrAds", "Failed to load the video. Check internet connection",
       "Ошибка при загрузке видео. Проверьте интернет соединение"},
      {"PrivPolice", "Privacy Policy", "Политика Конфеденциальности"},
      {"MusicPolice", "License", "Лицензия"},
      {"share", "I milked a bucket of milk for ", "Я надоил ведро молока за "},
      {"appName", "in the app Moolark", "в приложении Мулярк "},
      {"shake", "Shake!!!", "Потряси!!!"},
      {"mytime", "My time: ", "Мое время: "},
  };
  for (const char* language : {"English", "Russian"}) {
    auto w = worldIn(language);
    const bool russian = std::string(language) == "Russian";
    for (const auto& row : table)
      EXPECT_EQ(Localization::inst.GetString(row.key), russian ? row.russian : row.english) << row.key;
  }
  std::vector<std::string> keys;
  // Keys are collected in the dictionary's own order and not sorted here, so the comparison also
  // needs it to iterate by ascending key.
  for (const auto& [key, text] : Localization::inst.LocalizationDict) keys.push_back(key);
  std::vector<std::string> expected;
  for (const auto& row : table) expected.push_back(row.key);
  // Plain string order puts capitals before small letters, so ErrAds comes first and share last. A
  // new text needs a row in the table above, or this comparison fails.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);  // no text beyond these
}

TEST(LocalizationTest, EachKnownKeyLogsTheLanguageOnceAndUnknownKeysNone) {
  auto w = worldIn("Russian");
  // Created after the world, so that nothing logged while the world starts up is counted.
  LogLines log;
  Localization::inst.GetString("mytime");
  Localization::inst.GetString("do");
  // Two lookups give two lines: the language is logged on every successful call and not just the
  // first time.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Localization: Russian", "Localization: Russian"}));
  log.lines.clear();
  // Keys are case sensitive. A key that is not found gives this fixed text and leaves the log
  // alone, so a misspelt key shows on screen but not in the log.
  EXPECT_EQ(Localization::inst.GetString("Mytime"), "parse error");
  EXPECT_EQ(Localization::inst.GetString(""), "parse error");
  EXPECT_TRUE(log.lines.empty());
}

// Localization counts Ukrainian as Russian, while LanguageController and systemLangShort treat it
// as English. One device can therefore show texts in both languages, and changing either rule
// changes what such a player sees.
TEST(LocalizationTest, UkrainianDeviceDiffersBetweenTheTables) {
  auto w = worldIn("Ukrainian");
  EXPECT_EQ(Localization::inst.GetString("share"), "Я надоил ведро молока за ");
  EXPECT_EQ(LanguageController::GetString("share"), "I milked a cow for: ");
  EXPECT_EQ(SFun::systemLangShort(), "en");
  // Ends the Ukrainian world first; otherwise two runtimes would be alive while the Russian one is
  // built.
  w.reset();
  auto ru = worldIn("Russian");
  EXPECT_EQ(LanguageController::GetString("share"), "Я подоил корову за: ");
  EXPECT_EQ(LanguageController::GetString("app_name"), " Мулярк ");
  // Here an unknown code comes back unchanged, unlike the "parse error" that Localization returns.
  EXPECT_EQ(LanguageController::GetString("no_such_code"), "no_such_code");
  EXPECT_EQ(SFun::systemLangShort(), "ru");
}

TEST(LocalizationTest, LabelsAndPicturesLocaliseBeforeTheirFirstFrame) {
  for (const char* language : {"Russian", "Ukrainian"}) {
    WorldOptions options;
    options.language = language;
    Json scene = gameScene(Json::array(), Json::array());
    // The extra labels are added beside the nodes of the normal game scene, before the world loads
    // it.
    scene["nodes"].push_back(
        {{"name", "labels"},
         {"children",
          {{{"name", "title"}, {"components", {{{"type", "Text"}}, {{"type", "L18n"}, {"key", "shake"}}}}},
           {{"name", "typo"}, {"components", {{{"type", "Text"}}, {{"type", "L18n"}, {"key", "Shake"}}}}},
           {{"name", "flag"}, {"components", {{{"type", "Image"}}, {{"type", "ImageLocalizer"}}}}}}}});
    World w(scene, options);
    // An empty sprite is enough, since the check below compares pointers and not pictures.
    auto ruSprite = std::make_shared<engine::Sprite>();
    // Has to be set before the first frame, which is when the check expects the picture to have
    // been chosen.
    w.node("labels/flag").getComponent<ImageLocalizer>()->russian = ruSprite;
    w.frame();
    EXPECT_EQ(w.node("labels/title").getComponent<engine::Text>()->text, "Потряси!!!") << language;
    // The key differs from "shake" by its capital alone, so the label shows the fallback text
    // instead of keeping its old one.
    EXPECT_EQ(w.node("labels/typo").getComponent<engine::Text>()->text, "parse error") << language;
    const bool russian = std::string(language) == "Russian";
    // Ukrainian gets the Russian text in the label but not the Russian picture: ImageLocalizer
    // switches for Russian and leaves Ukrainian out.
    EXPECT_EQ(w.image("labels/flag").sprite == ruSprite, russian) << language;
  }
}
