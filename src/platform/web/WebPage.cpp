/*
 * Passes the game's requests to the page through small EM_JS bridges and brings the answers back
 * as plain numbers or flags. The public functions wrap these bridges so that callers deal in C++
 * strings, pairs and SDL types. Text crosses as a pointer into the program's memory, which the
 * JavaScript side decodes before use. Page visibility comes from emscripten's own HTML5 call
 * instead.
 */
#include "platform/web/WebPage.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::web {

namespace {
EM_JS(void, keepAwakeJs, (bool awake), { Module.moolarkPage.keepAwake(awake); });
EM_JS(bool, copyJs, (const char* text), { return Module.moolarkPage.copy(UTF8ToString(text)); });
EM_JS(bool, openFileJs, (const char* path, const char* type),
      { return Module.moolarkPage.openFile(UTF8ToString(path), UTF8ToString(type)); });
EM_JS(void, persistJs, (const char* dir), { Module.moolarkPage.persist(UTF8ToString(dir)); });
EM_JS(void, languageJs, (const char* tag), { document.documentElement.lang = UTF8ToString(tag); });
EM_JS(bool, shareJs, (const char* title, const char* text, const char* path, const char* type), {
  return Module.moolarkPage.share(UTF8ToString(title), UTF8ToString(text), UTF8ToString(path), UTF8ToString(type));
});
// Two numbers come back from one call: the width as the result, the height through the pointer.
// HEAP32 is indexed in 4-byte ints, hence the shift: address 4096 is element 1024.
EM_JS(int, canvasPixelsJs, (int* height), {
  const size = Module.moolarkPage.canvasPixels();
  HEAP32[height >> 2] = size[1];
  return size[0];
});
// rects: x, y, w, h for each, as ints.
EM_JS(void, presentJs, (const void* pixels, int width, int height, const int* rects, int count),
      { Module.moolarkPage.present(pixels, width, height, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count)); });
}  // namespace

std::pair<int, int> canvasPixelSize() {
  int height = 0;
  const int width = canvasPixelsJs(&height);
  return {std::max(width, 1), std::max(height, 1)};
}

void presentSurface(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  // The page is given a width and a height but no pitch, so rows must follow each other without
  // padding, at four bytes a pixel; other surfaces are not drawn.
  if (!surface || surface->format->BytesPerPixel != 4 || surface->pitch != surface->w * 4) return;
  std::vector<int> shown;
  shown.reserve(static_cast<std::size_t>(count) * 4);
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    // Clipping keeps the alpha writes below inside the pixel buffer: on a 100 x 50 surface, a 20 x
    // 20 rectangle at 90, 40 becomes 10 x 10, and one wholly outside is dropped.
    if (!SDL_IntersectRect(&rects[i], &whole, &r)) continue;
    // The canvas would show the page through what blending left short of opaque.
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch + r.x * 4;
      for (int x = 0; x < r.w; ++x) row[4 * x + 3] = 0xFF;
    }
    shown.insert(shown.end(), {r.x, r.y, r.w, r.h});
  }
  if (!shown.empty()) presentJs(pixels, surface->w, surface->h, shown.data(), static_cast<int>(shown.size() / 4));
}

bool pageHidden() {
  EmscriptenVisibilityChangeEvent status{};
  // A failed query counts as shown.
  return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

void setPageLanguage(const std::string& tag) { languageJs(tag.c_str()); }

void keepScreenAwake(bool awake) { keepAwakeJs(awake); }

bool copyToClipboard(const std::string& text) { return copyJs(text.c_str()); }

bool openFileInTab(const std::string& path, const std::string& mimeType) {
  return openFileJs(path.c_str(), mimeType.c_str());
}

bool shareWithSystem(const std::string& title, const std::string& text, const std::string& path,
                     const std::string& mimeType) {
  return shareJs(title.c_str(), text.c_str(), path.c_str(), mimeType.c_str());
}

void persistDataDir(const std::string& dir) {
  if (!dir.empty()) persistJs(dir.c_str());
}

}  // namespace platform::web
