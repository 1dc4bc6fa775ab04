#include "platform/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

namespace platform::web {

namespace {
EM_JS(void, keepAwakeJs, (bool awake), { Module.moolarkPage.keepAwake(awake); });
EM_JS(bool, copyJs, (const char* text), { return Module.moolarkPage.copy(UTF8ToString(text)); });
EM_JS(bool, openFileJs, (const char* path, const char* type), {
  return Module.moolarkPage.openFile(UTF8ToString(path), UTF8ToString(type));
});
EM_JS(void, persistJs, (const char* dir), { Module.moolarkPage.persist(UTF8ToString(dir)); });
EM_JS(void, languageJs, (const char* tag), { document.documentElement.lang = UTF8ToString(tag); });
}  // namespace

bool pageHidden() {
  EmscriptenVisibilityChangeEvent status{};
  return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

void setPageLanguage(const std::string& tag) { languageJs(tag.c_str()); }

void keepScreenAwake(bool awake) { keepAwakeJs(awake); }

bool copyToClipboard(const std::string& text) { return copyJs(text.c_str()); }

bool openFileInTab(const std::string& path, const std::string& mimeType) {
  return openFileJs(path.c_str(), mimeType.c_str());
}

void persistDataDir(const std::string& dir) {
  if (!dir.empty()) persistJs(dir.c_str());
}

}  // namespace platform::web
