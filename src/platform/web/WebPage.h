#pragma once
// What the browser page does for the platform: its visibility, the screen wake lock, the
// clipboard, opening a file of the page's own, and keeping the data folder. A page's files
// live in memory; its data folder is mounted on the browser's IndexedDB (emscripten's IDBFS,
// by the page before main()) and copied there whenever it changed.
#include <string>

namespace platform::web {

/// Sets the page's language (`<html lang>`) to a BCP 47 tag ("" when it is not known): the
/// browser's reader, translator and fonts go by it.
void setPageLanguage(const std::string& tag);

/// The page is not shown: behind another tab, in a minimised window, on a phone's home screen.
bool pageHidden();

/// Keeps the screen from dimming while the page is shown (the browser's screen wake lock,
/// where it has one; taken again each time the page is shown).
void keepScreenAwake(bool awake);

/// Puts `text` on the system clipboard. False when the browser refuses at once (no clipboard,
/// no permission); a later refusal is logged by the page.
bool copyToClipboard(const std::string& text);

/// Shows a file of the page's file system in a new tab (a picture, as the browser shows it).
/// False when there is no such file.
bool openFileInTab(const std::string& path, const std::string& mimeType);

/// Starts copying the data folder to IndexedDB if any file in it changed since the last copy
/// (a cheap look at the folder when nothing did). The copy completes after the call returns;
/// one that fails is logged by the page.
void persistDataDir(const std::string& dir);

}  // namespace platform::web
