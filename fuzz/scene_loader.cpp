// Scene text through the loader with the game's real types, then a few frames of the scene.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"

// Takes each input through parsing, loading and three frames, stopping at the first stage that
// refuses it with a one-line message. Type registration happens once per process, while the
// runtime is built anew so no scene carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    engine::log::setStderrEnabled(false);
    registerGameTypes(engine::TypeRegistry::global());
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Json doc;
  // Only SceneError counts as a proper refusal; an exception of another type escapes and is
  // reported as a failure.
  try {
    doc = engine::parseSceneText(text, "scenes/fuzz.json");
  } catch (const engine::SceneError& e) {
    FUZZ_CHECK(std::string_view(e.what()).find('\n') == std::string_view::npos);
    return 0;
  }
  engine::RuntimeConfig config;
  config.assetDir = MOOLARK_ASSET_DIR;
  config.screenSize = {540, 960};
  engine::Runtime runtime(config);
  GlobalStats::GlobalObserver::numeric_value = 1;  // as the choose screen leaves it
  std::string error;
  if (!runtime.scenes().loadSceneFromJson(doc, "scenes/fuzz.json", &error)) {
    FUZZ_CHECK(error.rfind("scenes/fuzz.json: ", 0) == 0 && error.find('\n') == std::string::npos);
    return 0;
  }
  for (int frame = 0; frame < 3; ++frame) runtime.runFrame(1.0f / 60.0f);
  return 0;
}
