#pragma once
// The chosen animal's number, counted from 1. Written by the choose screen (or --animal),
// read by the game scene. Survives scene loads, not a restart.
#include <cstdint>

namespace GlobalStats {

class GlobalObserver {
 public:
  static inline std::int32_t numeric_value = 0;
};

}  // namespace GlobalStats
