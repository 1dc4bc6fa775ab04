#pragma once
// Test clips (sine tones written as Ogg Vorbis files into a temporary asset folder) and the real
// OpenAL mixer in loopback mode, whose mixed samples the tests read back.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/OpenALMixer.h"
#include "support/TestSupport.h"

namespace gametest {

class SoundFixture {
 public:
  SoundFixture();
  ~SoundFixture();
  /// Writes sounds/<path>.ogg: a sine of `hz` lasting `seconds`.
  void addTone(const std::string& path, float hz, float seconds);
  const std::string& assetDir() const { return assetDir_; }
  platform::OpenALMixer* mixer() const { return mixer_.get(); }
  /// RMS of what the runtime's frames mixed since the last call.
  float takeRms();

 private:
  testsupport::TempDir dir_{"sound"};  // first: removed after the mixer has gone
  std::string assetDir_ = dir_.path.string();
  std::unique_ptr<platform::OpenALMixer> mixer_;
  std::vector<float> samples_;
};

}  // namespace gametest
