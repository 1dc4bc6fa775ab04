/*
 * Renders a double through the C library's %G conversion and escapes control bytes in text; both
 * functions return new strings and keep no state.
 */
#include "engine/Format.h"

#include <algorithm>
#include <cstdio>

namespace engine {

std::string formatGeneral(double value, int significantDigits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*G", std::clamp(significantDigits, 1, 17), value);
  return text;
}

std::string printable(std::string_view text, std::size_t maxChars) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < maxChars; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // maxChars counts input bytes, so escapes can make the result longer: a newline becomes four
  // characters.
  return text.size() > maxChars ? out + "..." : out;
}

}  // namespace engine
