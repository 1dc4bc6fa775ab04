#pragma once
// The frame loop of a browser page: the browser calls the program's frame function once per
// animation frame (requestAnimationFrame), as a display's refresh paces it.
#include <functional>

namespace platform::web {

/// Returns at once; from then on the page calls `frame` once per animation frame until it
/// returns false, then `finish` once, whose status the page is told (it leaves or offers to
/// play again). Call once, at the end of main().
void runFrames(std::function<bool()> frame, std::function<int()> finish);

}  // namespace platform::web
