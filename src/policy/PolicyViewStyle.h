#pragma once
// The window's two layouts and looks, and one look as kept in the scene data.
#include <memory>

#include "engine/Math.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace PolicyPopup {

enum class PolicyViewOrientation { Landscape = 0, Portrait = 1 };

enum class PolicyTypeStyleEnum { Dark = 0, Light = 1 };

/// One look of the window: its background and button pictures and its text colours.
struct PolicyViewStyle {
  PolicyTypeStyleEnum typeStyle = PolicyTypeStyleEnum::Dark;  ///< what the gate matches
  std::shared_ptr<engine::Sprite> windowImageSprite;
  engine::Color headerTextColor{0, 0, 0, 1};
  engine::Color mainTextColor{0, 0, 0, 1};
  engine::Color hypertextColor{0, 0.6f, 1, 1};  ///< not read: the link colour is in the markup
  std::shared_ptr<engine::Sprite> okButtonSprite;
  engine::Color okTextColor{0, 0, 0, 1};

  static void reflect(engine::TypeBuilder<PolicyViewStyle>& t) {
    t.field("typeStyle", &PolicyViewStyle::typeStyle)
        .field("windowImageSprite", &PolicyViewStyle::windowImageSprite)
        .field("headerTextColor", &PolicyViewStyle::headerTextColor)
        .field("mainTextColor", &PolicyViewStyle::mainTextColor)
        .field("hypertextColor", &PolicyViewStyle::hypertextColor)
        .field("okButtonSprite", &PolicyViewStyle::okButtonSprite)
        .field("okTextColor", &PolicyViewStyle::okTextColor);
  }
};

}  // namespace PolicyPopup

template <>
struct engine::EnumNames<PolicyPopup::PolicyViewOrientation> {
  static constexpr const char* names[] = {"Landscape", "Portrait"};
};
template <>
struct engine::EnumNames<PolicyPopup::PolicyTypeStyleEnum> {
  static constexpr const char* names[] = {"Dark", "Light"};
};
