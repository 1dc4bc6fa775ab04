/*
 * Answers a key with its English or Russian text: the constructor fills the table, and GetString
 * finds the entry there before GetLanguage decides which of its two bodies is returned.
 */
#include "localisation/Localization.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

Localization::Localization() {
  // Each pair is English first, then Russian, the field order of StrFormat; swapped strings would
  // still compile.
  LocalizationDict = {
      {"ShowAdDesc", {"Open new element for viewing ads?", "Открыть новый элемент после просмотра рекламы?"}},
      {"do", {"Yes", "Да"}},
      {"ErrAds",
       {"Failed to load the video. Check internet connection",
        "Ошибка при загрузке видео. Проверьте интернет соединение"}},
      {"PrivPolice", {"Privacy Policy", "Политика Конфеденциальности"}},
      {"MusicPolice", {"License", "Лицензия"}},
      {"share", {"I milked a bucket of milk for ", "Я надоил ведро молока за "}},
      {"appName", {"in the app Moolark", "в приложении Мулярк "}},
      {"shake", {"Shake!!!", "Потряси!!!"}},
      {"mytime", {"My time: ", "Мое время: "}},
  };
}

stringFormatLang Localization::GetLanguage() const {
  const std::string language = engine::Runtime::get().system().deviceLanguage();
  engine::log::write("Localization", language);
  // "Ukrainian" also gets Russian; any other name, such as "German", falls back to English.
  return language == "Russian" || language == "Ukrainian" ? stringFormatLang::Russian : stringFormatLang::English;
}

std::string Localization::GetString(const std::string& key) const {
  const auto it = LocalizationDict.find(key);
  // Leaves before GetLanguage, so an unknown key logs no language.
  if (it == LocalizationDict.end()) return "parse error";
  return GetLanguage() == stringFormatLang::English ? it->second.EngBody : it->second.RuBody;
}
