#pragma once
// Fills and shows one layout of the policy window from a text source, and fades it in.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "localisation/DTextSource.h"
#include "policy/PolicyViewStyle.h"
#include "policy/PolicyWindow.h"

namespace PolicyPopup {

class PolicyView : public engine::Component {
 public:
  static constexpr const char* DEFAULT_LANGUAGE_CODE = "EN";
  /// Device language name -> code, in this order; the code only orders the body's pieces.
  std::vector<std::pair<std::string, std::string>> _SystemLanguagesToCodes{{"English", "EN"},    {"Russian", "RU"},
                                                                           {"Japanese", "JP"},   {"German", "DE"},
                                                                           {"Portuguese", "PT"}, {"Korean", "KO"}};
  std::string language;
  engine::Ref<PolicyWindow> windowLandscape;
  engine::Ref<PolicyWindow> windowPortrait;
  std::function<void()> OnUserAcceptsPolicy;  ///< called on every click of OK
  engine::Ref<PolicyWindow> window;           ///< the layout in use
  engine::Ref<engine::CanvasGroup> transitionCanvas;
  float transitionsDuration = 0.5f;  ///< seconds of the fade from alpha 0 to 1

  /// Chooses the layout, applies `viewStyle`, fills the texts from `textSource` with the link
  /// to `urlLink` in the body, wires OK and shows the layout.
  void Init(PolicyViewOrientation orientation, const PolicyViewStyle& viewStyle, const std::string& urlLink,
            DTools::DTextSource* textSource);
  /// Fades `transitionCanvas` in by frame time.
  void Update() override;

  /// The body label's text for window code `language`: the six pieces around the link.
  static std::string body(const std::string& language, const std::string& urlLink,
                          const std::function<std::string(const char* key)>& text);

  static void reflect(engine::TypeBuilder<PolicyView>& t);
};

}  // namespace PolicyPopup
