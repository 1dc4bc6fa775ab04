/*
 * Translates between locale strings, language names and language tags through one constant table,
 * with Chinese handled apart because its name depends on script or region as well as the language
 * code. A locale is cut into lowercase subtags and the first one is looked up in the table; the
 * way back, from name to tag, scans the same table by name. The list of names is built from the
 * table too, and the case-insensitive lookup searches that list. Nothing is cached or changed, so
 * calls may come in any order.
 */
#include "engine/Platform.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

struct LanguageName {
  std::string_view code;  // ISO 639-1 (and the old codes some systems still report)
  std::string_view name;
};

// Row order matters where a name repeats, since languageTag returns the first match: "Norwegian"
// gives "nb" and "SerboCroatian" gives "sr".
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
    {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
    {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
    {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},        {"el", "Greek"},
    {"he", "Hebrew"},        {"iw", "Hebrew"},        {"hu", "Hungarian"},     {"is", "Icelandic"},
    {"id", "Indonesian"},    {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},
    {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"nb", "Norwegian"},
    {"nn", "Norwegian"},     {"no", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},
    {"ro", "Romanian"},      {"ru", "Russian"},       {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
    {"bs", "SerboCroatian"}, {"sh", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},
    {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},
    {"uk", "Ukrainian"},     {"vi", "Vietnamese"},    {"hi", "Hindi"},
};

std::string lowered(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Chinese is told apart by script first ("Hans"/"Hant"), then by region; bare "zh" is the
// mainland's simplified script.
std::string chineseName(const std::vector<std::string>& subtags) {
  // A separate pass lets the script win over any region: "zh-Hans-HK" returns here before "hk" is
  // looked at.
  for (const std::string& tag : subtags) {
    if (tag == "hans") return "ChineseSimplified";
    if (tag == "hant") return "ChineseTraditional";
  }
  for (const std::string& tag : subtags)
    if (tag == "tw" || tag == "hk" || tag == "mo") return "ChineseTraditional";
  return "ChineseSimplified";
}

}  // namespace

std::string languageNameFromLocale(const std::string& locale) {
  // "pt_BR.UTF-8@euro" and "zh-Hant-TW" alike: drop the encoding and modifier, split on _ and -.
  std::string_view s = locale;
  s = s.substr(0, s.find_first_of(".@"));
  std::vector<std::string> tags;
  while (!s.empty()) {
    const size_t cut = s.find_first_of("_-");
    tags.push_back(lowered(s.substr(0, cut)));
    // Without the npos case, cut + 1 would wrap to 0 and the loop would never end.
    s = cut == std::string_view::npos ? std::string_view{} : s.substr(cut + 1);
  }
  // An empty locale, or one like ".UTF-8", leaves no subtags, and front() needs one.
  if (tags.empty()) return "Unknown";
  const std::string& language = tags.front();
  if (language == "zh") return chineseName({tags.begin() + 1, tags.end()});
  for (const LanguageName& entry : kLanguages)
    if (entry.code == language) return std::string(entry.name);
  return "Unknown";
}

std::string languageTag(std::string_view name) {
  if (name == "ChineseSimplified") return "zh-Hans";
  if (name == "ChineseTraditional") return "zh-Hant";
  for (const LanguageName& entry : kLanguages)  // the current code comes before the old ones
    if (entry.name == name) return std::string(entry.code);
  return {};
}

std::vector<std::string> languageNames() {
  std::vector<std::string> names;
  for (const LanguageName& entry : kLanguages) names.emplace_back(entry.name);
  names.emplace_back("ChineseSimplified");
  names.emplace_back("ChineseTraditional");
  std::sort(names.begin(), names.end());
  // std::unique drops only adjacent repeats, so the sort must come first; "Unknown" is added
  // afterwards to stay last.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  names.emplace_back("Unknown");
  return names;
}

std::string languageNamed(std::string_view name) {
  const std::string wanted = lowered(name);
  for (const std::string& known : languageNames())
    if (lowered(known) == wanted) return known;
  return {};
}

}  // namespace engine
