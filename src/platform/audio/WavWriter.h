#pragma once
// Streams 16-bit PCM stereo to a WAV file. The header's sizes are written when the file is
// closed (close() or the destructor); a file left unclosed by a crash reads as empty.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(WavWriter&&) noexcept;
  WavWriter& operator=(WavWriter&&) noexcept;

  /// Creates (or truncates) `path`. False, logged, when it cannot be written. Closes any open file first.
  bool open(const std::string& path, int sampleRate);
  /// Appends `frames` frames of interleaved stereo; floats are clamped to -1..1.
  bool write(const float* interleavedStereo, int frames);
  bool write(const std::int16_t* interleavedStereo, int frames);
  /// Fixes the header and closes. False, logged, when the file could not be completed.
  bool close();

  bool isOpen() const { return file_ != nullptr; }
  long long framesWritten() const { return frames_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  bool fail(const char* what);

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string path_;
  long long frames_ = 0;
  int sampleRate_ = 0;
  bool failed_ = false;
};

}  // namespace platform
