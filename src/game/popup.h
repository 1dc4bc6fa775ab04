#pragma once
// The unlock dialog of the choose scene: asks whether to open a locked animal for a rewarded
// video. Its three pictures come from the theme's folder, "Popup/black/" or "Popup/white/".
// Every popup claims inst when it is created (the last one wins). While it is open the Back key
// closes it, as its close button does, and goes no further.
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

/// The dialog's theme; the lower-case names are the folders of its pictures.
enum class ColorPopUp { black = 0, white = 1 };

class popup : public engine::Component, public engine::BackKeyHandler {
 public:
  ColorPopUp PopUpColor = ColorPopUp::black;
  engine::Ref<engine::Button> do_;     ///< confirm: starts the video
  engine::Ref<engine::Button> close_;  ///< dismiss
  engine::Ref<engine::Text> DescriptionText;
  engine::Ref<engine::Node> bg_;
  static inline engine::Ref<popup> inst;
  /// The node name of the locked tile that opened the dialog.
  std::optional<std::string> tempName;
  engine::Ref<engine::Node> StatObj;  ///< the panel that is shown and hidden

  void Awake() override;
  void Start() override;
  /// Remembers the tile and shows the dialog.
  void Init(const std::string& name);
  bool OnBackKey() override;

  /// "Popup/" and the theme's name.
  static std::string themeFolder(ColorPopUp color);
  static void reflect(engine::TypeBuilder<popup>& t);

 private:
  void onDo();
  void onClose();
};

template <>
struct engine::EnumNames<ColorPopUp> {
  static constexpr const char* names[] = {"black", "white"};
};
