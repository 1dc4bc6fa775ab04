#pragma once
// System services the game needs from the host; implemented in platform/.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  /// The platform's language name: "English", "Russian", "Ukrainian", "ChineseSimplified",
  /// ... or "Unknown". Read anew on every call.
  virtual std::string deviceLanguage() const = 0;
  virtual void openUrl(const std::string& url) = 0;
  /// Ends the loop after the current frame.
  virtual void quit() = 0;
  virtual void setKeepScreenAwake(bool awake) = 0;
  virtual void requestCameraPermission() = 0;
  /// The persistent data folder (preferences, share pictures). Exists.
  virtual std::string dataDir() const = 0;
};

/// A language name for an ISO 639-1 code with an optional region ("zh_TW" -> ChineseTraditional).
std::string languageNameFromLocale(const std::string& locale);
/// The BCP 47 tag of a language name, as a web page or an app's locale names it ("German" ->
/// "de", "ChineseSimplified" -> "zh-Hans"); "" for "Unknown" and names the platform lacks.
std::string languageTag(std::string_view name);
/// Every language name the platform reports, "Unknown" last.
std::vector<std::string> languageNames();

/// The entry of a table of texts per language whose `.language` is `language`; the first one
/// (English, the fallback) when the table has none for it.
template <class T, std::size_t N>
const T& byLanguage(const T (&table)[N], const std::string& language) {
  for (const T& t : table)
    if (language == t.language) return t;
  return table[0];
}
/// The platform's spelling of `name` in any letter case ("russian" -> "Russian"), or "".
std::string languageNamed(std::string_view name);

}  // namespace engine
