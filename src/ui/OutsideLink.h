#pragma once
// Every address that leaves the game (store pages, the privacy policy) is opened through
// here, so that one check for a grown-up stands in front of all of them.
#include <string>

namespace ui {

/// Opens `url` with the system.
void openOutsideLink(const std::string& url);

}  // namespace ui
