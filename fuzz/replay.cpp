// Replay text through the reader; whatever it accepts, its recording must read back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "app/Replay.h"

// Checks that recording is a stable form: accepted text is recorded, loaded again and recorded
// once more, and the two recordings must match byte for byte. The original text is not compared,
// so it may be laid out differently. Refusals must name a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  app::Replay replay;
  std::string error;
  if (!replay.loadText(text, "fuzz.jsonl", &error)) {
    FUZZ_CHECK(error.rfind("fuzz.jsonl: line ", 0) == 0 && error.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(replay.lastFrame() >= 0 && replay.lastFrame() <= app::kMaxReplayFrame);
  const std::string recording = replay.recorded();
  app::Replay again;
  FUZZ_CHECK(again.loadText(recording, "recording.jsonl", &error));
  FUZZ_CHECK(again.recorded() == recording);
  return 0;
}
