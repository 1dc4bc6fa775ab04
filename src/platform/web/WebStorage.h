#pragma once
// A page's files live in memory; its data folder is mounted on the browser's IndexedDB
// (emscripten's IDBFS, by the page before main()) and copied there whenever it changed.
#include <string>

namespace platform::web {

/// Starts copying the data folder to IndexedDB if any file in it changed since the last copy
/// (a cheap look at the folder when nothing did). The copy completes after the call returns;
/// one that fails is logged by the page.
void persistDataDir(const std::string& dir);

}  // namespace platform::web
