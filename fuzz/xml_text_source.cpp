// An XML text resource as the text source loads it, in one of its languages (or none), then
// every entry read back by position and by key.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "engine/Log.h"
#include "localisation/DTextSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    engine::log::setStderrEnabled(false);
    return true;
  }();
  (void)ready;
  // The language in use follows from the size, so that every byte stays part of the document.
  static constexpr std::array<const char*, 8> kLanguages = {"EN", "RU", "CN", "JP", "DE", "PT", "", "KO"};
  DTools::DTextSource source;
  source.runtimeLanguageDefinition = false;  // loaded here, never through the runtime
  source.language = kLanguages[size % kLanguages.size()];
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool loaded = source.loadXml(text, "fuzz");
  FUZZ_CHECK(loaded == source.inited);
  if (!loaded) {
    FUZZ_CHECK(!source.dictionary && source.KeysTotal() == 0);
    return 0;
  }
  // The language in use is a column of the resource, or the default.
  bool known = source.language == "EN";
  for (const std::string& code : source.languageCodes) known = known || code == source.language;
  FUZZ_CHECK(known);
  FUZZ_CHECK(source.GetLocalText(-1).empty() && source.GetLocalText(source.KeysTotal()).empty());
  int position = 0;
  for (const auto& [key, value] : *source.dictionary) {
    const std::vector<std::string>& parts = key;
    FUZZ_CHECK(!parts.empty() && parts.size() == 1 + source.extraKeys.size());
    // Values come back as XML text: no bare markup characters.
    FUZZ_CHECK(value.find_first_of("<>") == std::string::npos);
    // Equal keys hash alike, so every entry is found again by its parts.
    const std::vector<std::string> more(parts.begin() + 1, parts.end());
    FUZZ_CHECK(source.GetLocalText(parts.front(), more) == value);
    source.GetLocalText(position++);
  }
  return 0;
}
