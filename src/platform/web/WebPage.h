#pragma once
// What the browser page does for the platform: its visibility, the screen wake lock, the
// clipboard, opening a file of the page's own, and keeping the data folder. A page's files
// live in memory; its data folder is mounted on the browser's IndexedDB (emscripten's IDBFS,
// by the page before main()) and copied there whenever it changed.
#include <string>
#include <utility>

struct SDL_Surface;
struct SDL_Rect;

namespace platform::web {

/// Sets the page's language (`<html lang>`) to a BCP 47 tag ("" when it is not known): the
/// browser's reader, translator and fonts go by it.
void setPageLanguage(const std::string& tag);

/// The canvas's size in device pixels as the page lays it out: exact where the browser counts
/// them (a ResizeObserver's device-pixel box), else its CSS size at the pixel ratio, rounded.
/// At least 1 x 1.
std::pair<int, int> canvasPixelSize();

/// Copies `rects` of `surface` (four bytes a pixel, red first, as big as the canvas) to the
/// page's canvas through its 2D context, each pixel made opaque: the drawing path of a browser
/// without WebGL. Only what changed is copied (SDL's own copies the whole frame).
void presentSurface(SDL_Surface* surface, const SDL_Rect* rects, int count);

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

/// Hands `text` and the file at `path` (may be empty) to the system's share sheet where the
/// browser has one that takes them (a phone's: navigator.share). False where it has none: then
/// the game's own stand-in sheet shows them. A refusal or a cancel comes later and is logged.
bool shareWithSystem(const std::string& title, const std::string& text, const std::string& path,
                     const std::string& mimeType);

/// Starts copying the data folder to IndexedDB if any file in it changed since the last copy
/// (a cheap look at the folder when nothing did). The copy completes after the call returns;
/// one that fails is logged by the page.
void persistDataDir(const std::string& dir);

}  // namespace platform::web
