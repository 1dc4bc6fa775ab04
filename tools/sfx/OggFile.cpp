/*
 * Turns interleaved float samples into a complete Ogg Vorbis stream in memory, then stores it on
 * disk. Samples pass through libvorbis as blocks and packets, and libogg groups the packets into
 * pages that are appended to one byte vector. The three header packets must go in before any
 * audio. Disk work starts only once encoding has succeeded, so a rejected format touches no file.
 */
#include "OggFile.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sfx {
namespace {

constexpr int kSerial = 0x4d6f6f6c;  // "Mool": fixed, so a build is reproducible
constexpr long kBlockFrames = 1024;

/// libvorbis's state for one stream, released in the order it was made.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Set once dsp, block and stream are initialised; until then they hold indeterminate values that
  // the destructor must not clear.
  bool analysing = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (analysing) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

// Copies the page, because its pointers refer to memory owned by the stream, which later calls on
// that stream may reuse.
void append(std::vector<unsigned char>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

bool encodeOgg(const float* interleaved, long frames, int channels, int rate, float quality,
               std::vector<unsigned char>& out, std::string* error) {
  out.clear();
  Encoder e;
  // Zero frames is accepted and gives a stream with headers and no samples. On failure out stays
  // empty.
  if (channels < 1 || rate <= 0 || frames < 0 || vorbis_encode_init_vbr(&e.info, channels, rate, quality) != 0) {
    *error = "cannot start the Ogg Vorbis encoder [" + std::to_string(channels) + " channels at " +
             std::to_string(rate) + " Hz, quality " + std::to_string(quality) + "]";
    return false;
  }
  vorbis_comment_add_tag(&e.comment, "ENCODER", "moolark_sfx");
  vorbis_analysis_init(&e.dsp, &e.info);
  vorbis_block_init(&e.dsp, &e.block);
  ogg_stream_init(&e.stream, kSerial);
  e.analysing = true;

  ogg_packet identification, comments, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &identification, &comments, &codebooks);
  ogg_stream_packetin(&e.stream, &identification);
  ogg_stream_packetin(&e.stream, &comments);
  ogg_stream_packetin(&e.stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page) != 0) append(out, page);  // the audio starts on a page of its own

  // Blocks of samples in, packets out, pages out; an empty block marks the end.
  for (long done = 0;;) {
    // For 2500 frames, n runs 1024, 1024, 452, then 0; the zero pass signals the end.
    const long n = std::min(kBlockFrames, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(done + i) * channels + c];
      done += n;
    }
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(std::max(n, 0L)));
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
      vorbis_analysis(&e.block, nullptr);
      vorbis_bitrate_addblock(&e.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
        ogg_stream_packetin(&e.stream, &packet);
        while (ogg_stream_pageout(&e.stream, &page) != 0) append(out, page);
      }
    }
    // Leaves only after the drain above, since the end signal releases the last packets.
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&e.stream, &page) != 0) append(out, page);
  return true;
}

bool writeOgg(const Clip& clip, const std::string& path, std::string* error) {
  std::vector<unsigned char> bytes;
  // Integer division drops an incomplete last frame: 5 samples in 2 channels make 2 frames.
  const long frames = static_cast<long>(clip.samples.size() / static_cast<std::size_t>(clip.channels));
  // Quality 0.6: transparent for these sounds, still small.
  if (!encodeOgg(clip.samples.data(), frames, clip.channels, kSampleRate, 0.6f, bytes, error)) return false;

  namespace fs = std::filesystem;
  const fs::path target(path);
  // Sits beside the target, so the rename stays within one directory.
  const fs::path temporary = fs::path(path).concat(".part");
  std::error_code ec;
  // A failure here is not reported directly; it surfaces when the temporary file cannot be opened.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out so that the check below also sees late write errors.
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
    // Reuses ec, so the message has to be built first.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace sfx
