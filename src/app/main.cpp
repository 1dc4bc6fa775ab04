// moolark: opens a window and plays; the same binary runs headless for tests and demos.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Session.h"

int main(int argc, char** argv) {
  std::string error;
  const auto parsed = app::parseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) {
    std::fprintf(stderr, "moolark: %s\n%s", error.c_str(), app::usageText());
    return 2;
  }
  if (parsed->help) {
    std::fputs(app::usageText(), stdout);
    return 0;
  }
  auto session = std::make_unique<app::Session>();
  if (const auto status = session->start(*parsed, MOOLARK_ASSET_DIR)) return *status;
  while (session->frame()) session->waitForNextFrame();
  return session->finish();
}
