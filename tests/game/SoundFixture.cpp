#include "SoundFixture.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>

namespace gametest {

namespace {

void put32(std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
void put16(std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }

}  // namespace

SoundFixture::SoundFixture() {
  std::random_device rd;
  dir_ = (std::filesystem::temp_directory_path() / ("moolark-sound-" + std::to_string(rd()))).string();
  std::filesystem::create_directories(dir_ + "/sounds");
  mixer_ = platform::OpenALMixer::create(platform::OpenALMixer::Mode::Loopback);
  if (mixer_) mixer_->setSink([this](const float* s, int frames) { samples_.insert(samples_.end(), s, s + 2 * frames); });
}

SoundFixture::~SoundFixture() {
  mixer_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void SoundFixture::addTone(const std::string& path, float hz, float seconds) {
  const std::string file = dir_ + "/sounds/" + path + ".wav";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  const int rate = 48000;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  put32(out, 36 + frames * 2);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(6.2831853 * hz * i / rate))));
}

float SoundFixture::takeRms() {
  double sum = 0;
  for (float s : samples_) sum += static_cast<double>(s) * s;
  const float rms = samples_.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples_.size()));
  samples_.clear();
  return rms;
}

}  // namespace gametest
