#include "engine/Format.h"

#include <algorithm>
#include <cstdio>

namespace engine {

std::string formatGeneral(double value, int significantDigits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*G", std::clamp(significantDigits, 1, 17), value);
  return text;
}

}  // namespace engine
