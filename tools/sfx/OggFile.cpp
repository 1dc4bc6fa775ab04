#include "OggFile.h"

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sfx {
namespace {

using Bytes = std::vector<unsigned char>;

// libsndfile writes through these into memory; Ogg pages are patched before anything hits disk.
struct MemoryFile {
  Bytes bytes;
  sf_count_t pos = 0;
};

sf_count_t memLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : memLength(user);
  if (base + offset < 0) return -1;
  f->pos = base + offset;
  return f->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = memLength(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->pos));
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t memWrite(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->pos + count);
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->pos, ptr, static_cast<std::size_t>(count));
  f->pos += count;
  return count;
}

sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, not reflected, zero start, no final xor.
std::uint32_t oggCrc(const unsigned char* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
  return crc;
}

bool fixSerial(Bytes& bytes, std::uint32_t serial) {
  constexpr std::size_t kHeader = 27;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kHeader || std::memcmp(&bytes[at], "OggS", 4) != 0) return false;
    const std::size_t segments = bytes[at + 26];
    if (bytes.size() - at < kHeader + segments) return false;
    std::size_t body = 0;
    for (std::size_t s = 0; s < segments; ++s) body += bytes[at + kHeader + s];
    const std::size_t pageSize = kHeader + segments + body;
    if (bytes.size() - at < pageSize) return false;
    for (int b = 0; b < 4; ++b) {
      bytes[at + 14 + b] = static_cast<unsigned char>(serial >> (8 * b));
      bytes[at + 22 + b] = 0;
    }
    const std::uint32_t crc = oggCrc(&bytes[at], pageSize);
    for (int b = 0; b < 4; ++b) bytes[at + 22 + b] = static_cast<unsigned char>(crc >> (8 * b));
    at += pageSize;
  }
  return true;
}

}  // namespace

bool writeOgg(const Clip& clip, const std::string& path, std::string* error) {
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  MemoryFile memory;
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = clip.channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) {
    *error = std::string("cannot start the Ogg Vorbis encoder [") + sf_strerror(nullptr) + "]";
    return false;
  }
  double quality = 0.6;  // libvorbis quality about 6: transparent for these sounds, still small
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  const sf_count_t frames = static_cast<sf_count_t>(clip.samples.size() / clip.channels);
  const sf_count_t written = sf_writef_float(file, clip.samples.data(), frames);
  const std::string writeError = sf_strerror(file);
  sf_close(file);
  if (written != frames) {
    *error = "encoding failed [" + writeError + "]";
    return false;
  }
  if (!fixSerial(memory.bytes, 0x4d6f6f6c)) {
    *error = "the encoder wrote an Ogg stream this tool cannot read back";
    return false;
  }

  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path temporary = fs::path(path).concat(".part");
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(memory.bytes.data()), static_cast<std::streamsize>(memory.bytes.size()));
    out.flush();
    if (!out) {
      *error = "cannot write '" + temporary.string() + "' [" + std::strerror(errno) + "]";
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    *error = "cannot replace '" + path + "' [" + ec.message() + "]";
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace sfx
