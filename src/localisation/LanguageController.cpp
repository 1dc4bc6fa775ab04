/*
 * Finds a text by linear search in a small fixed table and picks one of its two languages from the
 * device language.
 */
#include "localisation/LanguageController.h"

#include "engine/Runtime.h"

const std::array<LanguageController::Trans, 3>& LanguageController::translations() {
  // Built on the first call and then shared. A fourth entry needs the array size raised here and
  // in the declarations.
  static const std::array<Trans, 3> table{
      Trans("quillo_failed", {"Не удалось загрузить видео. Проверьте соединение с интернетом",
                              "Failed to load the video. Check internet connection"}),
      Trans("share", {"Я подоил корову за: ", "I milked a cow for: "}),
      Trans("app_name", {" Мулярк ", " Moolark "}),
  };
  return table;
}

std::string LanguageController::GetString(const std::string& s) {
  for (const auto& entry : translations()) {
    if (entry.code != s) continue;
    const bool russian = engine::Runtime::get().system().deviceLanguage() == "Russian";
    return russian ? entry.val[0] : entry.val[1];
  }
  return s;
}
