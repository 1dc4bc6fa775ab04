/*
 * Writes a 16-bit stereo WAV by putting down a header with zero sizes, appending samples in
 * blocks, then seeking back to rewrite the header once the length is known. Float samples are
 * converted to PCM and go through the integer write(), which keeps the frame count that close()
 * turns into the final sizes. The first failed write sets a flag that makes later writes return
 * false until the next open(), while close() still tries to complete the header.
 */
#include "platform/audio/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace platform {
namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr long kHeaderBytes = 44;
// The RIFF size field is 32 bits; that is about six hours at 48000 Hz.
constexpr long long kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (kHeaderBytes - 8);

// Bytes are stored low first by shifting, as WAV requires, so the result does not depend on the
// machine's byte order.
void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void makeHeader(unsigned char (&h)[kHeaderBytes], int sampleRate, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);  // fmt chunk size
  put16(h + 20, 1);   // PCM
  put16(h + 22, kChannels);
  put32(h + 24, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: at 48000 Hz this is 48000 * 4 = 192000.
  put32(h + 28, static_cast<std::uint32_t>(sampleRate) * kBytesPerFrame);
  put16(h + 32, kBytesPerFrame);
  put16(h + 34, 16);  // bits per sample
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
}

std::int16_t toPcm16(float sample) {
  const float clamped = sample >= -1.0f ? std::min(sample, 1.0f) : -1.0f;  // NaN reads as -1
  // Scaling by 32767 keeps both ends in range: 1 gives 32767, -1 gives -32767, and 0.5 gives
  // 16383.5, rounded to 16384.
  return static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
}

}  // namespace

WavWriter::~WavWriter() { close(); }
WavWriter::WavWriter(WavWriter&&) noexcept = default;
WavWriter& WavWriter::operator=(WavWriter&& other) noexcept {
  if (this != &other) {
    // Moving over file_ alone would close the old file through FileCloser and leave its header
    // sizes at zero.
    close();
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
    frames_ = std::exchange(other.frames_, 0);
    failed_ = std::exchange(other.failed_, false);
    sampleRate_ = other.sampleRate_;
  }
  return *this;
}

bool WavWriter::fail(const char* what) {
  engine::log::write("Audio", std::string(what) + " '" + path_ + "' [" + std::strerror(errno) + "]");
  failed_ = true;
  return false;
}

bool WavWriter::open(const std::string& path, int sampleRate) {
  // Must come before the fields change: close() builds the old file's header from frames_ and
  // sampleRate_.
  close();
  path_ = path;
  frames_ = 0;
  failed_ = false;
  sampleRate_ = sampleRate;
  if (sampleRate <= 0) {
    engine::log::write("Audio",
                       "could not write WAV '" + path + "' [bad sample rate " + std::to_string(sampleRate) + "]");
    return false;
  }
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) return fail("could not create WAV");
  // Sizes are placeholders until close().
  unsigned char header[kHeaderBytes];
  makeHeader(header, sampleRate, 0);
  if (std::fwrite(header, 1, kHeaderBytes, file_.get()) != kHeaderBytes) return fail("could not write WAV");
  return true;
}

bool WavWriter::write(const std::int16_t* interleavedStereo, int frames) {
  if (!file_ || failed_ || frames < 0) return false;
  // Checked before anything is written, so a block that would pass the limit is refused whole and
  // the header's 32-bit sizes cannot wrap.
  if ((frames_ + frames) * kBytesPerFrame > kMaxDataBytes) {
    errno = EFBIG;
    return fail("WAV too long, stopped writing");
  }
  unsigned char bytes[1024 * kBytesPerFrame];
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, 1024);
    for (int i = 0; i < n * kChannels; ++i)
      put16(bytes + 2 * i, static_cast<std::uint16_t>(interleavedStereo[done * kChannels + i]));
    const std::size_t size = static_cast<std::size_t>(n) * kBytesPerFrame;
    if (std::fwrite(bytes, 1, size, file_.get()) != size) return fail("could not write WAV");
    done += n;
    // Counted only after a full block is written, so the final header never claims frames from a
    // failed one.
    frames_ += n;
  }
  return true;
}

bool WavWriter::write(const float* interleavedStereo, int frames) {
  if (!file_ || failed_ || frames < 0) return false;
  std::int16_t pcm[1024 * kChannels];
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, 1024);
    for (int i = 0; i < n * kChannels; ++i) pcm[i] = toPcm16(interleavedStereo[done * kChannels + i]);
    if (!write(pcm, n)) return false;
    done += n;
  }
  return true;
}

bool WavWriter::close() {
  if (!file_) return false;
  const bool reported = failed_;  // a failure is logged once; finishing the file is still tried
  unsigned char header[kHeaderBytes];
  makeHeader(header, sampleRate_, static_cast<std::uint32_t>(frames_ * kBytesPerFrame));
  const bool finished =
      std::fseek(file_.get(), 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeaderBytes, file_.get()) == kHeaderBytes;
  // fclose() may change errno, so the value is kept for the message that fail() logs.
  const int finishErrno = errno;
  // release() empties file_, so the deleter cannot close the file again and a second close() just
  // returns false.
  const bool closed = std::fclose(file_.release()) == 0;
  if (reported) return false;
  if (!finished) {
    errno = finishErrno;
    return fail("could not finish WAV");
  }
  return closed || fail("could not close WAV");
}

}  // namespace platform
