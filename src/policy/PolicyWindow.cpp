#include "policy/PolicyWindow.h"

#include "engine/Node.h"

namespace PolicyPopup {

void PolicyWindow::Style(const PolicyViewStyle& style) {
  if (windowImage) windowImage->sprite = style.windowImageSprite;
  if (headerText) headerText->color = style.headerTextColor;
  if (mainText) mainText->color = style.mainTextColor;
  if (okText) okText->color = style.okTextColor;
  // The button's picture may sit on the button or on a child of it, hidden or not.
  if (okButton)
    if (auto* image = okButton->node().getComponentInChildren<engine::Image>()) image->sprite = style.okButtonSprite;
}

void PolicyWindow::reflect(engine::TypeBuilder<PolicyWindow>& t) {
  t.field("windowImage", &PolicyWindow::windowImage)
      .field("headerText", &PolicyWindow::headerText)
      .field("mainText", &PolicyWindow::mainText)
      .field("okButton", &PolicyWindow::okButton)
      .field("okText", &PolicyWindow::okText);
}

}  // namespace PolicyPopup
