#pragma once
// Sound files for tests: Ogg Vorbis clips written by the game's own encoder (tools/sfx) at its
// highest quality, so that what decodes is within a fraction of a percent of what was written.
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "OggFile.h"

namespace testsupport {

/// Writes `interleaved` (frames of `channels` floats) as an Ogg Vorbis file; false on failure.
inline bool writeOgg(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                     std::string* error = nullptr) {
  std::vector<unsigned char> bytes;
  std::string why;
  const long frames = static_cast<long>(interleaved.size() / static_cast<std::size_t>(channels));
  if (!sfx::encodeOgg(interleaved.data(), frames, channels, rate, 1.0f, bytes, &why)) {
    if (error) *error = why;
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

/// A sine of `hz` at `amplitude` for `seconds`, the same on every channel.
inline std::vector<float> sine(double hz, double seconds, int rate, int channels = 1, double amplitude = 0.25) {
  std::vector<float> out;
  const long frames = std::lround(seconds * rate);
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
  return out;
}

}  // namespace testsupport
