/*
 * Gives sound tests real Ogg files to play and a way to measure what comes out. The loopback
 * mixer's sink appends the mixed samples to one buffer; takeRms reduces that buffer to a single
 * loudness figure and empties it, so a call measures what was mixed since the one before.
 */
#include "SoundFixture.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include "support/SoundFiles.h"

namespace gametest {

SoundFixture::SoundFixture() {
  std::filesystem::create_directories(assetDir_ + "/sounds");
  mixer_ = platform::OpenALMixer::create(platform::OpenALMixer::Mode::Loopback);
  // Without a mixer no samples arrive and takeRms returns 0. The sink gets two floats a frame,
  // left and right.
  if (mixer_)
    mixer_->setSink([this](const float* s, int frames) { samples_.insert(samples_.end(), s, s + 2 * frames); });
}

SoundFixture::~SoundFixture() = default;

void SoundFixture::addTone(const std::string& path, float hz, float seconds) {
  const std::string file = assetDir_ + "/sounds/" + path + ".ogg";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  constexpr int kRate = 48000;
  testsupport::writeOgg(file, testsupport::sine(hz, seconds, kRate, 1, 12000.0 / 32768), 1, kRate);
}

float SoundFixture::takeRms() {
  double sum = 0;
  for (float s : samples_) sum += static_cast<double>(s) * s;
  const float rms = samples_.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples_.size()));
  samples_.clear();
  return rms;
}

}  // namespace gametest
