#pragma once
// An older three-entry text table (Russian first, English second). The game itself does not
// call it; it stays available to scene bindings and tools.
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Reflect.h"

class LanguageController : public engine::Component {
 public:
  struct Trans {
    Trans(std::string code, std::array<std::string, 2> val) : code(std::move(code)), val(std::move(val)) {}
    std::string code;
    std::array<std::string, 2> val;
  };

  static const std::array<Trans, 3>& translations();
  /// The text for `s` in the device language (Russian or English), or `s` when unknown.
  static std::string GetString(const std::string& s);

  static void reflect(engine::TypeBuilder<LanguageController>&) {}
};
