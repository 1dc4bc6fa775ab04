#pragma once
// The widgets of one layout of the policy window; showing its node shows the layout.
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"
#include "policy/PolicyViewStyle.h"

namespace PolicyPopup {

class PolicyWindow : public engine::Component {
 public:
  engine::Ref<engine::Image> windowImage;
  engine::Ref<engine::Text> headerText;
  engine::Ref<engine::Text> mainText;  ///< the body with the link; a LinkOpener sits beside it
  engine::Ref<engine::Button> okButton;
  engine::Ref<engine::Text> okText;

  /// The write-only `Style` property: applies a look to the widgets that are set.
  void Style(const PolicyViewStyle& style);

  static void reflect(engine::TypeBuilder<PolicyWindow>& t);
};

}  // namespace PolicyPopup
