/*
 * Forwards the address unchanged to the runtime's system service.
 */
#include "ui/OutsideLink.h"

#include "engine/Runtime.h"

namespace ui {

void openOutsideLink(const std::string& url) { engine::Runtime::get().system().openUrl(url); }

}  // namespace ui
