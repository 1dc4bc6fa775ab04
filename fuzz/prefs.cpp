// A preferences file as found on disk: loaded (or set aside), then saved and loaded again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>

#include "FuzzCheck.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    engine::log::setStderrEnabled(false);
    const fs::path d = fs::temp_directory_path() / ("moolark-fuzz-prefs-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = (dir / "prefs.json").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

  engine::Preferences prefs(path);
  if (!prefs.load()) {
    FUZZ_CHECK(!fs::exists(path));  // a damaged file is always set aside
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    return 0;
  }
  // What the file holds, read the way the store reads it: later sections win a shared key.
  std::map<std::string, std::variant<int, std::string>> expected;
  const engine::Json doc = engine::parseJson(text);
  for (const auto& [section, entries] : doc.items())
    for (const auto& [key, value] : entries.items()) {
      if (section == "ints") expected[key] = value.get<int>();
      else expected[key] = value.get<std::string>();
    }
  // Save and load again: nothing may change.
  prefs.setInt("\x01touch", 0);
  prefs.deleteKey("\x01touch");
  FUZZ_CHECK(prefs.flush());
  engine::Preferences again(path);
  FUZZ_CHECK(again.load());
  for (const auto& [key, value] : expected) {
    FUZZ_CHECK(again.hasKey(key));
    if (const int* i = std::get_if<int>(&value))
      FUZZ_CHECK(again.getInt(key, ~*i) == *i);  // a fallback that differs from the value
    else FUZZ_CHECK(again.getString(key, "\x02") == std::get<std::string>(value));
  }
  return 0;
}
