#pragma once
// The built-in English/Russian texts. Every other part asks Localization::inst for a text by
// key; an unknown key answers "parse error". The device language is read on every query.
#include <map>
#include <string>

enum class stringFormatLang { Russian = 0, English = 1 };

class Localization {
 public:
  struct StrFormat {
    std::string EngBody;
    std::string RuBody;
  };

  static Localization inst;

  std::map<std::string, StrFormat> LocalizationDict;

  Localization();
  /// Logs the device language's name once per call.
  stringFormatLang GetLanguage() const;
  std::string GetString(const std::string& key) const;
};

inline Localization Localization::inst;
