/*
 * Hands a non-empty data folder path to Module.moolarkPage.persist, which does the copying; an
 * empty path does nothing.
 */
#include "platform/web/WebStorage.h"

#include <emscripten.h>

namespace platform::web {

namespace {
EM_JS(void, persistJs, (const char* dir), { Module.moolarkPage.persist(UTF8ToString(dir)); });
}  // namespace

void persistDataDir(const std::string& dir) {
  if (!dir.empty()) persistJs(dir.c_str());
}

}  // namespace platform::web
