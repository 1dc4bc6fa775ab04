#pragma once
// The screens of the game scene. Only GameScreen and ShareMenu change anything; the rest are
// accepted and recorded.
#include <cstdint>

#include "engine/Reflect.h"

class Enums {
 public:
  enum class ScreenState : std::int32_t {
    StartScreen = 0,
    ChooseScreen = 1,
    GameScreen = 2,
    ShareMenu = 3,
    Achievements = 4,
    MissionComplete = 5,
    ShopMenu = 6,
    MissionNext = 7,
  };
};

template <>
struct engine::EnumNames<Enums::ScreenState> {
  static constexpr const char* names[] = {"StartScreen",  "ChooseScreen",    "GameScreen", "ShareMenu",
                                          "Achievements", "MissionComplete", "ShopMenu",   "MissionNext"};
};
