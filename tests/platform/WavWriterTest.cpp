/*
 * Writes WAV files and reads them back with a small parser of its own, so the writer is checked
 * against the bytes on disk. A test opens a writer on a path in the fixture's temporary folder,
 * sends it frames, and lets close() or the destructor finish the file before readBack looks at it.
 * The parser expects the samples to start at byte 44, straight after the header. The failure case
 * reads the log instead, as it leaves no file to parse.
 */
#include "platform/audio/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::WavWriter;

class WavWriterTest : public testing::Test {
 protected:
  /// What a canonical 16-bit PCM WAV header says, read field by field.
  struct WavInfo {
    int rate = 0, channels = 0, bitsPerSample = 0, format = 0;
    long frames = 0;
  };

  /// Reads a file back as 16-bit samples; `info` gets what its header says.
  static std::vector<std::int16_t> readBack(const fs::path& path, WavInfo& info) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    info = {};
    auto u32 = [&](std::size_t at) {
      // Little-endian: 48000 is stored as 80 BB 00 00, and 0x80 | 0xBB << 8 gives 128 + 47872.
      return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
    };
    auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    EXPECT_GE(bytes.size(), 44u);
    // EXPECT only records the failure, so this return keeps the reads below inside the buffer;
    // info stays all zero.
    if (bytes.size() < 44) return {};
    EXPECT_EQ(std::memcmp(&bytes[0], "RIFF", 4), 0);
    // The RIFF size leaves out its own first eight bytes: 3005 stereo frames make a file of 12064
    // bytes and a field of 12056.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(&bytes[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(&bytes[36], "data", 4), 0);
    info.format = u16(20);
    info.channels = u16(22);
    info.rate = static_cast<int>(u32(24));
    info.bitsPerSample = u16(34);
    const std::size_t data = u32(40);
    EXPECT_EQ(data, bytes.size() - 44);
    // Two bytes for each sample of each channel, so 12020 bytes in stereo are 3005 frames; a
    // header with no channels gives 0 instead of dividing by zero.
    info.frames = info.channels ? static_cast<long>(data / (2 * info.channels)) : 0;
    std::vector<std::int16_t> samples(data / 2);
    std::memcpy(samples.data(), &bytes[44], samples.size() * 2);
    return samples;
  }

  const testsupport::TempDir dir_{"wav"};
};

TEST_F(WavWriterTest, RoundTripsFloatAndIntegerFrames) {
  const fs::path path = dir_.path / "out.wav";
  WavWriter writer;
  ASSERT_TRUE(writer.open(path.string(), 48000));
  const float floats[] = {0.0f, 0.5f, -0.5f, 1.0f, 1.5f, -2.0f};  // out of range clamps
  const std::int16_t ints[] = {123, -4567, 32767, -32768};
  // The count is in frames, not values: six floats are three stereo frames.
  ASSERT_TRUE(writer.write(floats, 3));
  ASSERT_TRUE(writer.write(ints, 2));
  // Longer than one internal block, to cross block boundaries.
  std::vector<float> ramp(2 * 3000);
  // Runs from -0.5 to 0.495, inside the range, so nothing clamps and a sample lost at a block
  // boundary shifts the rest.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
  ASSERT_TRUE(writer.write(ramp.data(), 3000));
  EXPECT_EQ(writer.framesWritten(), 3005);
  ASSERT_TRUE(writer.close());
  EXPECT_FALSE(writer.isOpen());

  WavInfo info;
  const std::vector<std::int16_t> samples = readBack(path, info);
  EXPECT_EQ(info.rate, 48000);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, 1);  // PCM
  EXPECT_EQ(info.bitsPerSample, 16);
  ASSERT_EQ(info.frames, 3005);
  const std::vector<std::int16_t> head(samples.begin(), samples.begin() + 10);
  // Floats scale by 32767 and round: 0.5 gives 16383.5, stored as 16384, and -2 clamps to -1,
  // stored as -32767. Integers pass unchanged, so -32768 survives.
  EXPECT_EQ(head, (std::vector<std::int16_t>{0, 16384, -16384, 32767, 32767, -32767, 123, -4567, 32767, -32768}));
  for (std::size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(samples[10 + i], ramp[i] * 32767, 0.5) << "sample " << i;
  EXPECT_EQ(fs::file_size(path), 44u + 3005u * 4u);
}

TEST_F(WavWriterTest, DestructorFinishesTheFile) {
  const fs::path path = dir_.path / "scoped.wav";
  {
    WavWriter writer;
    ASSERT_TRUE(writer.open(path.string(), 22050));
    const std::int16_t frame[] = {1, 2};
    for (int i = 0; i < 100; ++i) writer.write(frame, 1);
  }
  WavInfo info;
  readBack(path, info);
  EXPECT_EQ(info.rate, 22050);
  EXPECT_EQ(info.frames, 100);
}

TEST_F(WavWriterTest, UnwritablePathFailsWithALineNamingIt) {
  std::vector<std::string> lines;
  engine::log::setStderrEnabled(false);
  const int sink = engine::log::attach([&](std::string_view line) { lines.emplace_back(line); });
  // The parent folder is never made, so opening fails even for a user whom file permissions don't
  // stop.
  const std::string path = (dir_.path / "no-such-folder" / "out.wav").string();
  WavWriter writer;
  EXPECT_FALSE(writer.open(path, 48000));
  EXPECT_FALSE(writer.isOpen());
  const std::int16_t frame[] = {1, 2};
  EXPECT_FALSE(writer.write(frame, 1));
  EXPECT_FALSE(writer.close());
  // The sink refers to the local lines, so it must go before they do; stderr is switched back on
  // because the setting outlives this test.
  engine::log::detach(sink);
  engine::log::setStderrEnabled(true);
  // One line in all: the write and close refused after the failed open add none.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Audio: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("'" + path + "' ["), std::string::npos) << lines[0];
}

}  // namespace
