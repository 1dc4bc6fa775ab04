#include "platform/audio/OpenALMixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <AL/alext.h>
#include <SDL.h>
#endif
#include <vorbis/vorbisfile.h>
#ifdef MOOLARK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "platform/audio/PeakLimiter.h"
#include "platform/common/WorkQueue.h"

// Sections: library handles, clip decoding, the mixer state, creation, clips, voices, device.
//
// In a browser page there is no OpenAL Soft: emscripten's OpenAL plays the same sources and
// buffers through Web Audio, which mixes them itself (Device mode only; see "the browser's
// output").
//
// Both modes mix the same way: OpenAL Soft renders on a loopback device and the mix goes
// through our PeakLimiter. In Device mode SDL's audio thread pulls the mix for the output
// device; in Loopback mode the caller pulls it. What the tests read back is what a player hears.

namespace platform {
namespace {

using engine::ClipId;
using engine::VoiceId;

void logLine(const std::string& message) { engine::log::write("Audio", message); }

std::string alcErrorText(ALCdevice* device) {
  const ALCenum error = alcGetError(device);
  if (error == ALC_NO_ERROR) return "no error reported";
  const ALCchar* text = alcGetString(device, error);
  return text ? text : "unknown error";
}

std::string alErrorText(ALenum error) {
  const ALchar* text = alGetString(error);
  return text ? text : "unknown error";
}

#ifdef MOOLARK_HAVE_ALSA
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

/// While SDL probes for an output device, ALSA prints its configuration search to stderr line
/// by line; the one line that matters comes back through SDL_GetError.
struct QuietAlsa {
#ifdef MOOLARK_HAVE_ALSA
  QuietAlsa() { snd_lib_error_set_handler(&dropAlsaMessage); }
  ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
#endif
};

#ifdef __EMSCRIPTEN__
// A file the page fetches after the first frame (page.js: the music) and has not yet written.
EM_JS(bool, fileArrivesLater, (const char* path),
      { return !!(Module.moolarkPage && Module.moolarkPage.arrivesLater(UTF8ToString(path))); });

// emscripten's OpenAL knows these extensions of OpenAL Soft without declaring them.
constexpr ALenum kSourceSpatialize = 0x1214;  // AL_SOURCE_SPATIALIZE_SOFT
extern "C" void emscripten_alcDevicePauseSOFT(ALCdevice* device);
extern "C" void emscripten_alcDeviceResumeSOFT(ALCdevice* device);
void alcDevicePause(ALCdevice* device) { emscripten_alcDevicePauseSOFT(device); }
void alcDeviceResume(ALCdevice* device) { emscripten_alcDeviceResumeSOFT(device); }

// Web Audio sums the sources itself, after our last look at them: the sum passes a shaper in
// the browser's graph before the speakers, with our limiter's ceiling and knee. Below the knee
// a sound plays exactly at the level it was made; above it the peaks bend towards the ceiling
// and never reach it, up to sums four times full scale. (A compressor would follow the sum's
// envelope as our limiter does, but adds make-up gain of its own to every sound.)
EM_JS(void, limitBrowserMix, (int context, float ceilingDb, float kneeDb), {
  var ctx = AL.contexts[context];
  if (!ctx || !ctx.audioCtx.createWaveShaper) return;
  var audio = ctx.audioCtx;
  var headroom = 4, points = 8193;
  var knee = Math.pow(10, (ceilingDb - kneeDb / 2) / 20), ceiling = Math.pow(10, ceilingDb / 20);
  var curve = new Float32Array(points);
  for (var i = 0; i < points; i++) {
    var u = headroom * (2 * i / (points - 1) - 1), a = Math.abs(u);
    var y = a <= knee ? a : knee + (ceiling - knee) * Math.tanh((a - knee) / (ceiling - knee));
    curve[i] = u < 0 ? -y : y;
  }
  var down = audio.createGain();
  down.gain.value = 1 / headroom;  // the shaper reads -1..1: the sum is brought into it
  var shaper = audio.createWaveShaper();
  shaper.curve = curve;
  ctx.gain.disconnect();
  ctx.gain.connect(down);
  down.connect(shaper);
  shaper.connect(audio.destination);
  ctx.limiter = {input : down, shaper : shaper, headroom : headroom};  // for a look from the console
});
#endif

// --- library handles ---------------------------------------------------------------------

struct DeviceCloser {
  void operator()(ALCdevice* device) const { alcCloseDevice(device); }
};
using DevicePtr = std::unique_ptr<ALCdevice, DeviceCloser>;

struct ContextDestroyer {
  void operator()(ALCcontext* context) const {
    // A current context cannot be destroyed.
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
};
using ContextPtr = std::unique_ptr<ALCcontext, ContextDestroyer>;

struct BufferTraits {
  static void destroy(ALuint name) { alDeleteBuffers(1, &name); }
};
struct SourceTraits {
  static void destroy(ALuint name) { alDeleteSources(1, &name); }
};

/// An AL object name that is deleted with its owner. The owner's context must be current.
template <class Traits>
class AlName {
 public:
  AlName() = default;
  explicit AlName(ALuint name) : name_(name) {}
  AlName(AlName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  AlName& operator=(AlName&& other) noexcept {
    if (this != &other) {
      reset();
      name_ = std::exchange(other.name_, 0);
    }
    return *this;
  }
  AlName(const AlName&) = delete;
  AlName& operator=(const AlName&) = delete;
  ~AlName() { reset(); }

  ALuint get() const { return name_; }

 private:
  void reset() {
    if (name_ != 0) Traits::destroy(name_);
    name_ = 0;
  }
  ALuint name_ = 0;
};

using Buffer = AlName<BufferTraits>;
using Source = AlName<SourceTraits>;

// --- clip decoding -----------------------------------------------------------------------

constexpr int kMaxSampleRate = 192000;
constexpr long long kMaxClipSeconds = 30 * 60;  // longer files are cut
constexpr int kStreamBuffers = 6;
constexpr long kStreamBufferFrames = 4096;  // about 93 ms at 44100 Hz; six cover a long frame
constexpr int kStreamBuffersAtStart = 2;    // the rest are decoded on the following frames

std::string vorbisErrorText(long code) {
  switch (code) {
    case OV_EREAD: return "the file cannot be read";
    case OV_ENOTVORBIS: return "not an Ogg Vorbis file";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "damaged Vorbis header";
    case OV_EFAULT: return "the decoder failed";
    case OV_HOLE: return "damaged or missing data";
    case OV_EBADLINK: return "damaged link between streams";
    case OV_EINVAL: return "unreadable stream";
    default: return "Vorbis error " + std::to_string(code);
  }
}

/// An open Ogg Vorbis file; closed with its owner.
class VorbisFile {
 public:
  VorbisFile() = default;
  ~VorbisFile() {
    if (open_) ov_clear(&file_);
  }
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  /// Opens `path` and checks it holds mono or stereo audio; false with `what` and `detail`.
  bool open(const std::string& path, std::string& what, std::string& detail) {
    const int result = ov_fopen(path.c_str(), &file_);
    if (result != 0) {
      what = "could not open sound";
      detail = result == OV_EREAD && !std::ifstream(path) ? "no such file" : vorbisErrorText(result);
      return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    channels_ = info ? info->channels : 0;
    rate_ = info ? static_cast<int>(info->rate) : 0;
    if (channels_ != 1 && channels_ != 2) {
      what = "unsupported channel count in sound";
      detail = std::to_string(channels_) + " channels; mono or stereo only";
      return false;
    }
    if (rate_ <= 0 || rate_ > kMaxSampleRate) {
      what = "unsupported sample rate in sound";
      detail = std::to_string(rate_) + " Hz";
      return false;
    }
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    frames_ = total > 0 ? std::min<long long>(total, kMaxClipSeconds * rate_) : 0;
    if (frames_ == 0) {
      what = "no samples in sound";
      detail = "the file holds no audio";
      return false;
    }
    return true;
  }

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  long long frames() const { return frames_; }

  /// Reads up to `frames` frames as 16-bit samples, a mono file doubled to stereo when
  /// `stereo`. Returns the frames read: 0 at the end, -1 on damaged data (`detail` says why).
  long read(std::int16_t* out, long frames, bool stereo, std::string& detail) {
    const int outChannels = stereo ? 2 : channels_;
    long done = 0;
    while (done < frames) {
      // Decoded in place at the end of the output when a mono file is doubled.
      const long want = frames - done;
      char* into = reinterpret_cast<char*>(out + done * outChannels + (outChannels - channels_) * want);
      int link = 0;
      const long bytes = ov_read(&file_, into, static_cast<int>(want * channels_ * 2), 0, 2, 1, &link);
      if (bytes == OV_HOLE) continue;  // a gap in the data: the decoder picks up after it
      if (bytes < 0) {
        detail = vorbisErrorText(bytes);
        return -1;
      }
      if (bytes == 0) break;
      const vorbis_info* info = ov_info(&file_, link);
      if (!info || info->channels != channels_) {
        detail = "the channel count changes inside the file";
        return -1;
      }
      const long got = bytes / (2 * channels_);
      if (outChannels != channels_) {
        const std::int16_t* mono = reinterpret_cast<const std::int16_t*>(into);
        std::int16_t* pairs = out + done * 2;
        for (long i = 0; i < got; ++i) pairs[2 * i] = pairs[2 * i + 1] = mono[i];
      }
      done += got;
    }
    return done;
  }

  bool rewind() { return ov_pcm_seek(&file_, 0) == 0; }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
  int channels_ = 0, rate_ = 0;
  long long frames_ = 0;
};

/// What a plain Ogg Vorbis file (one stream, its identification header alone on the first
/// page, its last page ending the stream) says of itself, read from its first and last pages
/// without setting up a decoder: some tenths of a millisecond a clip at start-up. False when
/// the file is anything else, which VorbisFile::open then reads (and reports) as it is.
bool peekVorbis(const std::string& path, int& channels, int& rate, long long& frames) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  constexpr std::streamoff kHead = 27 + 1 + 30;  // a page header with one segment, the packet
  if (size < kHead) return false;
  auto le = [](const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
  };
  unsigned char head[kHead];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(head), kHead)) return false;
  // "OggS", version 0, the first page of its stream, one segment of the 30-byte header.
  if (std::memcmp(head, "OggS", 4) != 0 || head[4] != 0 || head[5] != 0x02 || head[26] != 1 || head[27] != 30 ||
      std::memcmp(head + 28, "\x01vorbis", 7) != 0 || le(head + 35, 4) != 0)
    return false;
  const std::uint64_t serial = le(head + 14, 4);
  channels = head[39];
  rate = static_cast<int>(le(head + 40, 4));
  if (channels < 1 || channels > 2 || rate <= 0 || rate > kMaxSampleRate) return false;
  // The last page: the one whose end is the file's, of the same stream, ending it.
  const std::streamoff tail = std::min<std::streamoff>(size, 65536);
  std::vector<unsigned char> end(static_cast<std::size_t>(tail));
  in.seekg(size - tail);
  if (!in.read(reinterpret_cast<char*>(end.data()), tail)) return false;
  for (std::size_t at = end.size() - 27; at-- > 0;) {
    const unsigned char* page = &end[at];
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) continue;
    const std::size_t segments = page[26];
    if (at + 27 + segments > end.size()) return false;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += page[27 + i];
    if (at + 27 + segments + body != end.size() || !(page[5] & 0x04) || le(page + 14, 4) != serial) return false;
    const auto granule = static_cast<long long>(le(page + 6, 8));
    if (granule <= 0) return false;
    frames = std::min<long long>(granule, kMaxClipSeconds * rate);
    return true;
  }
  return false;
}

/// A whole clip decoded into memory, on a worker thread.
struct DecodedSound {
  std::vector<std::int16_t> samples;  // interleaved
  int channels = 0;
  int sampleRate = 0;
  std::string error;  // non-empty: the data is damaged (logged by the main thread)
};

DecodedSound decodeWhole(const std::string& path, bool stereo) {
  DecodedSound out;
  VorbisFile file;
  std::string what;
  if (!file.open(path, what, out.error)) return out;
  out.channels = stereo ? 2 : file.channels();
  out.sampleRate = file.rate();
  out.samples.resize(static_cast<std::size_t>(file.frames()) * out.channels);
  const long got = file.read(out.samples.data(), static_cast<long>(file.frames()), stereo, out.error);
  out.samples.resize(static_cast<std::size_t>(std::max(got, 0L)) * out.channels);
  return out;
}

struct Clip {
  std::string path;
  int channels = 0;  // in the file: played direct, a mono one is doubled to stereo (see stereo())
  float lengthSeconds = 0;
  bool streamed = false;
  bool arriving = false;               // a page's file that comes after the first frame: streamed once here
  Buffer buffer;                       // a whole clip once decoded, or
  std::future<DecodedSound> decoding;  // on its way, or
  bool deferred = false;               // not started: at the end of the first frame, or when a voice takes it
};

/// A buffer's worth of a long clip, decoded.
struct StreamChunk {
  std::vector<std::int16_t> samples;
  long frames = 0;      // fewer than a buffer's: the end of the file (no loop), or damage
  bool failed = false;  // damaged data, `detail` says why: the stream goes no further
  bool looped = false;  // decoded to go round at the end
  std::string detail;
  std::unique_ptr<VorbisFile> file;  // decoded on a worker: the decoder, handed back with it
};

/// Decodes the next buffer's worth of `file`, going round at its end when `loop`. Touches
/// nothing but the file: it runs on a worker while the buffers before it play.
StreamChunk decodeChunk(VorbisFile& file, bool stereo, bool loop) {
  StreamChunk chunk;
  chunk.looped = loop;
  const int channels = stereo ? 2 : file.channels();
  chunk.samples.resize(static_cast<std::size_t>(kStreamBufferFrames) * channels);
  bool wrapped = false;
  while (chunk.frames < kStreamBufferFrames) {
    const long got = file.read(chunk.samples.data() + chunk.frames * channels, kStreamBufferFrames - chunk.frames,
                               stereo, chunk.detail);
    if (got < 0) {
      chunk.failed = true;
      break;
    }
    if (got > 0) {
      chunk.frames += got;
      wrapped = false;
      continue;
    }
    if (!loop || wrapped || !file.rewind()) break;  // an empty pass would go round for ever
    wrapped = true;
  }
  return chunk;
}

/// A long clip on one voice: the decoder and the buffers it queues ahead of the source.
struct Stream {
  std::string path;
  // The decoder. A worker decoding the chunk `ahead` owns it and hands it back with the chunk;
  // a chunk let go of unfinished (a stop, another clip) takes it along, and the file is opened
  // again when it is next needed: nothing here waits for a worker.
  std::unique_ptr<VorbisFile> file;
  bool stereo = false;
  int channels = 0, rate = 0;  // as queued
  bool loop = false;
  bool active = false;  // playing, or about to once buffers are queued
  bool atEnd = false;   // the decoder is done: no loop, nothing left to queue
  std::vector<Buffer> buffers;
  std::vector<ALuint> idle;        // buffers not queued
  std::future<StreamChunk> ahead;  // the next chunk, decoding on a worker; none at the end

  /// The decoder (none while a chunk is on its way), the file opened again if the last one
  /// went with a chunk let go of; null, logged, when it cannot be opened.
  VorbisFile* decoder() {
    if (!file && !ahead.valid()) {
      auto opened = std::make_unique<VorbisFile>();
      std::string what, detail;
      if (opened->open(path, what, detail)) file = std::move(opened);
      else logLine(what + " '" + path + "' [" + detail + "]");
    }
    return file.get();
  }
  /// Lets go of the chunk on its way without waiting for it; a finished one hands its decoder
  /// back.
  void dropAhead() {
    if (ahead.valid() && ahead.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      try {
        file = ahead.get().file;
      } catch (const std::exception&) {  // the workers gone at exit: the file is opened again
      }
    }
    ahead = {};
  }
};

struct Voice {
  std::unique_ptr<Stream> stream;  // before the source: the source goes first and lets go of them
  Source source;                   // 0 while the device is still opening
  ClipId clip = 0;
  float volume = 1;
  float pitch = 1;
  bool mute = false;
  bool loop = false;
  bool waiting = false;  // its whole clip is still being decoded
  // Asked to play before it could: it starts once its source or its clip's samples are there.
  bool playWhenReady = false;
};

constexpr float kMaxPitch = 255;          // OpenAL Soft's own ceiling
constexpr float kMaxAdvanceSeconds = 60;  // a longer frame (a debugger break) is not mixed out
constexpr int kRenderBlockFrames = 1024;
// OpenAL ramps a gain change over one mix call; mixing in short periods, as a device does,
// keeps a mute or volume change as quick as on a device whatever size the caller asks for.
constexpr int kMixPeriodFrames = 256;
#ifndef __EMSCRIPTEN__
// Frames SDL asks for per callback on the output device: 5.3 ms at 48000 Hz, so a squirt is
// heard within two periods of the pull.
constexpr int kDevicePeriodFrames = 256;
#endif

}  // namespace

// --- the mixer state ---------------------------------------------------------------------

struct OpenALMixer::Impl {
  Mode requested = Mode::Loopback;
  Mode mode = Mode::Loopback;
  bool opened = false;
  bool openFailed = false;
  int rate = kLoopbackRate;
  bool directChannels = false;
#ifndef __EMSCRIPTEN__
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  // Device mode: SDL's output device, whose thread pulls the mix; 0 otherwise.
  SDL_AudioDeviceID output = 0;
#endif
  OutputPeriod period;
  double streamLongerThanSeconds = kStreamLongerThanSeconds;
  PeakLimiter limiter{kLoopbackRate};

  // Declared before the clips and voices so that those go first.
  DevicePtr device;
  ContextPtr context;
  std::unordered_map<ClipId, Clip> clips;
  std::unordered_map<VoiceId, Voice> voices;
  ClipId nextClip = 1;
  VoiceId nextVoice = 1;

  SampleSink sink;
  double frameCarry = 0;  // fraction of a frame owed by the last advance(), may be negative
  std::vector<float> block;
  bool paused = false;

  /// Opens the device (or the loopback fallback) on first need; false once that failed. A
  /// device being opened on a worker is waited for as `wait` says: false when it is not open
  /// by then, with opening() true.
  bool open(DeviceWait wait = DeviceWait::Whole);
#ifndef __EMSCRIPTEN__
  /// OpenAL's loopback device and context being made on a worker (see `deferred`); open()
  /// takes them. Empty: made by open().
  std::future<std::string> loopbackOpening;
  /// Made on a worker once first asked for (open()): not while the first scene is built and
  /// drawn, whose memory and cores OpenAL's 8 MB of voices would share.
  bool deferred = false;
  void startOpening() {
    if (std::exchange(deferred, false))  // urgent: the first sound waits for it, not behind pictures
      loopbackOpening = WorkQueue::shared().submit([this] { return openLoopback(); }, true);
  }
#endif

  ~Impl() {
#ifndef __EMSCRIPTEN__
    if (loopbackOpening.valid()) loopbackOpening.wait();  // it fills this mixer's fields
    closeOutput();                                        // the audio thread stops before anything it renders from goes
#endif
    makeCurrent();
    voices.clear();
    clips.clear();
  }

  /// The one mixing path of both modes: `frames` frames of interleaved stereo.
  void mix(float* interleavedStereo, int frames) {
#ifdef __EMSCRIPTEN__
    std::fill_n(interleavedStereo, static_cast<std::size_t>(frames) * 2, 0.0f);  // never asked: no loopback
#else
    for (int done = 0; done < frames; done += kMixPeriodFrames)
      renderSamples(device.get(), interleavedStereo + 2 * done, std::min(kMixPeriodFrames, frames - done));
    limiter.process(interleavedStereo, frames);
#endif
  }

  // --- whole clips: decoded on workers, put in their buffers on the main thread ------------

  /// Puts a decoded clip in its AL buffer and gives it to the voices that wait for it.
  void upload(ClipId id, Clip& clip, DecodedSound sound) {
    if (!sound.error.empty() || sound.samples.empty()) {
      logLine("could not decode sound '" + clip.path + "' [" +
              (sound.error.empty() ? std::string("the file holds no audio") : sound.error) + "]");
    } else {
      makeCurrent();
      alGetError();
      ALuint name = 0;
      alGenBuffers(1, &name);
      Buffer buffer(name);
      const ALenum format = sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
      alBufferData(buffer.get(), format, sound.samples.data(),
                   static_cast<ALsizei>(sound.samples.size() * sizeof(std::int16_t)), sound.sampleRate);
      if (const ALenum e = alGetError(); e != AL_NO_ERROR)
        logLine("could not upload sound '" + clip.path + "' [" + alErrorText(e) + "]");
      else clip.buffer = std::move(buffer);
    }
    for (auto& [voiceId, voice] : voices) {
      if (voice.clip != id || !voice.waiting) continue;
      voice.waiting = false;
      if (clip.buffer.get() == 0) continue;
      alSourcei(voice.source.get(), AL_BUFFER, static_cast<ALint>(clip.buffer.get()));
      if (std::exchange(voice.playWhenReady, false)) alSourcePlay(voice.source.get());
    }
  }

  /// Whether `clip` is played as a stereo pair: known once the device is open.
  bool playsStereo(const Clip& clip) const { return clip.channels == 2 || directChannels; }

  /// Starts decoding a whole clip whose decoding was put off (the device is open).
  void startDecoding(Clip& clip) {
    if (!std::exchange(clip.deferred, false)) return;
    const bool stereo = playsStereo(clip);
    clip.decoding = WorkQueue::shared().submit([path = clip.path, stereo] { return decodeWhole(path, stereo); });
  }

  /// Uploads the clips whose decoding is done; with `played`, also waits for those that a
  /// voice was played with: the loopback mixes offline, so what it renders does not depend
  /// on how busy the workers are.
  void collectDecoded(bool played = false) {
    for (auto& [id, clip] : clips) {
      if (!clip.decoding.valid()) continue;
      const bool wanted = played && std::any_of(voices.begin(), voices.end(), [id = id](const auto& v) {
                            return v.second.clip == id && v.second.waiting && v.second.playWhenReady;
                          });
      if (wanted || clip.decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        upload(id, clip, clip.decoding.get());
    }
  }

  /// Waits a moment (kMaxFrameWait at most) for one clip's decoding, when it is still on its
  /// way; a voice still waiting after it is started by upload().
  void finishDecoding(ClipId id) {
    const auto it = clips.find(id);
    if (it != clips.end() && it->second.decoding.valid() &&
        it->second.decoding.wait_for(kMaxFrameWait) == std::future_status::ready)
      upload(id, it->second, it->second.decoding.get());
  }

  // --- long clips: streamed through a few queued buffers -----------------------------------

  /// Queues the next buffer's worth in `buffer` (decoded ahead on a worker, waited for when
  /// not done yet) and starts decoding the one after it. False when nothing is left to queue.
  bool queueNext(Voice& voice, ALuint buffer) {
    Stream& s = *voice.stream;
    StreamChunk chunk;
    if (s.ahead.valid()) {
      try {
        chunk = s.ahead.get();
        s.file = std::move(chunk.file);
      } catch (const std::exception& e) {  // out of memory, or the workers gone at exit
        chunk.failed = true;
        chunk.detail = e.what();
      }
    } else if (VorbisFile* file = s.decoder()) {
      chunk = decodeChunk(*file, s.stereo, s.loop);
    }  // else logged: nothing to queue
    // Set to loop after this chunk met the end without going round: round from here.
    bool round =
        !chunk.failed && chunk.frames < kStreamBufferFrames && s.loop && !chunk.looped && s.file && s.file->rewind();
    if (round && chunk.frames == 0) {
      chunk = decodeChunk(*s.file, s.stereo, true);
      round = false;
    }
    if (chunk.failed) {
      logLine("could not decode sound '" + clips[voice.clip].path + "' [" + chunk.detail + "]");
      s.loop = false;
    }
    if (chunk.frames == 0) {
      s.atEnd = true;
      return false;
    }
    const ALenum format = s.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, chunk.samples.data(),
                 static_cast<ALsizei>(chunk.frames * s.channels * sizeof(std::int16_t)), s.rate);
    alSourceQueueBuffers(voice.source.get(), 1, &buffer);
    if ((chunk.frames < kStreamBufferFrames && !round) || !s.file) {
      s.atEnd = true;
    } else {
      s.ahead = WorkQueue::shared().submit([file = std::move(s.file), stereo = s.stereo, loop = s.loop]() mutable {
        StreamChunk next = decodeChunk(*file, stereo, loop);
        next.file = std::move(file);
        return next;
      });
    }
    return true;
  }

  /// Queues up to `count` more buffers: those decoded by now, and whatever it takes to keep
  /// kStreamBuffersAtStart queued. For that the decoder is waited for as long as it takes
  /// with `mayWait` (the loopback's mix, which must not depend on how busy the workers are),
  /// else kMaxFrameWait at most: a chunk later than that is queued in a later frame.
  void topUp(Voice& voice, int count, bool mayWait = false) {
    Stream& s = *voice.stream;
    while (count-- > 0 && !s.idle.empty() && !s.atEnd) {
      const bool few = s.buffers.size() - s.idle.size() < kStreamBuffersAtStart;
      if (s.ahead.valid() && !(few && mayWait) &&
          s.ahead.wait_for(few ? kMaxFrameWait : std::chrono::milliseconds(0)) != std::future_status::ready)
        break;
      if (!queueNext(voice, s.idle.back())) break;
      s.idle.pop_back();
    }
  }

  /// Stops the source and takes every buffer back.
  void unqueueAll(Voice& voice) {
    Stream& s = *voice.stream;
    s.dropAhead();
    alSourceStop(voice.source.get());
    alSourcei(voice.source.get(), AL_BUFFER, 0);
    s.idle.clear();
    for (const Buffer& b : s.buffers) s.idle.push_back(b.get());
  }

  void startStream(Voice& voice) {
    Stream& s = *voice.stream;
    unqueueAll(voice);
    VorbisFile* file = s.decoder();
    s.active = file && file->rewind();
    s.atEnd = !s.active;
    s.loop = voice.loop;
    topUp(voice, kStreamBuffersAtStart);
    if (s.active) alSourcePlay(voice.source.get());
  }

  /// Takes back the buffers played, queues new ones, and restarts a source that ran dry (a
  /// frame longer than the buffers ahead of it, or a chunk late on a busy worker).
  void pump(Voice& voice, bool mayWait) {
    Stream& s = *voice.stream;
    if (!s.active) return;
    ALint processed = 0;
    alGetSourcei(voice.source.get(), AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(voice.source.get(), 1, &done);
      s.idle.push_back(done);
    }
    topUp(voice, kStreamBuffers, mayWait);
    if (sourceState(voice) == AL_PLAYING) return;
    ALint queued = 0;
    alGetSourcei(voice.source.get(), AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(voice.source.get());
    else if (s.atEnd) s.active = false;  // played to its end
  }

  /// Feeds every playing stream; `mayWait` as for topUp().
  void pumpStreams(bool mayWait) {
    bool any = false;
    for (auto& [id, voice] : voices) {
      if (!voice.stream || !voice.stream->active) continue;
      if (!any) makeCurrent();
      any = true;
      pump(voice, mayWait);
    }
  }

  // SDL's audio thread. OpenAL Soft renders under its device lock, so the main thread may
  // change sources meanwhile, as with any of its own output back-ends.
#ifndef __EMSCRIPTEN__
  static void pullOutput(void* self, Uint8* stream, int bytes) {
    auto* m = static_cast<Impl*>(self);
    m->mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
  }
#endif

  /// Several mixers may exist at once (tests); AL calls go to whichever context is current.
  void makeCurrent() const {
    if (context && alcGetCurrentContext() != context.get()) alcMakeContextCurrent(context.get());
  }

  Voice* findVoice(VoiceId id) {
    if (id == 0) return nullptr;
    const auto it = voices.find(id);
    if (it == voices.end()) {
      logLine("no voice '" + std::to_string(id) + "' [destroyed or never made]");
      return nullptr;
    }
    makeCurrent();
    return &it->second;
  }

  const Clip* findClip(ClipId id) const {
    const auto it = clips.find(id);
    return it == clips.end() ? nullptr : &it->second;
  }

  ALint sourceState(const Voice& voice) const {
    ALint state = AL_INITIAL;
    if (voice.source.get() != 0) alGetSourcei(voice.source.get(), AL_SOURCE_STATE, &state);
    return state;
  }

  void applyGain(const Voice& voice) const {
    if (voice.source.get() != 0) alSourcef(voice.source.get(), AL_GAIN, voice.mute ? 0.0f : voice.volume);
  }

  /// Makes the voice's AL source, set up as every voice is; false (logged) when AL has none.
  bool makeSource(Voice& voice) {
    makeCurrent();
    alGetError();
    ALuint name = 0;
    alGenSources(1, &name);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
      logLine("could not make a voice 'source " + std::to_string(voices.size() + 1) + "' [" + alErrorText(e) + "]");
      return false;
    }
    voice.source = Source(name);
    // Voices are not placed in space: no distance attenuation, stereo clips kept as they are.
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(name, AL_POSITION, 0, 0, 0);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0);
#ifdef __EMSCRIPTEN__
    alSourcei(name, kSourceSpatialize, AL_FALSE);  // no panner: a mono clip reaches both sides whole
#else
    if (directChannels) alSourcei(name, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
#endif
    applyGain(voice);
    return true;
  }

  /// The device is still being opened on a worker: what is asked meanwhile is kept and done
  /// once it is open.
  bool opening() const {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return !opened && !openFailed && (loopbackOpening.valid() || deferred);
#endif
  }

#ifndef __EMSCRIPTEN__
  /// Opens SDL's default output device on the loopback mix. False, with one line that says
  /// the game runs silent, when there is none: the mix then goes on offline (advance()).
  bool openOutput() {
    auto noDevice = [] {
      logLine(std::string("no audio output device found; the game runs silent [") + SDL_GetError() + "]");
      return false;
    };
    const QuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return noDevice();
    SDL_AudioSpec want{};
    want.freq = kLoopbackRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDevicePeriodFrames;
    want.callback = &Impl::pullOutput;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts our 48000 Hz stereo float to whatever the device takes; only the period
    // may change, so that `have` says what the device really works in.
    output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (output == 0) {
      noDevice();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    period = {have.freq, want.samples, have.samples};
    const char* driver = SDL_GetCurrentAudioDriver();
    // SDL 2 tells no device or sound-server latency: the figure is the two periods, computed.
    char line[240];
    std::snprintf(line, sizeof line,
                  "output '%s' at %d Hz: %d frames a period asked, %d given; %.1f ms in two periods to the device "
                  "(computed; what the device adds is not known)",
                  driver ? driver : "?", have.freq, want.samples, have.samples, period.latencyMs());
    logLine(line);
    SDL_PauseAudioDevice(output, paused ? 1 : 0);
    mode = Mode::Device;
    return true;
  }

  void closeOutput() {
    if (output == 0) return;
    SDL_CloseAudioDevice(output);  // waits for a callback in progress
    output = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  /// Makes the loopback device and its context; "" or what failed. Runs on any thread: it
  /// touches nothing but its own device, and leaves the logging to the caller.
  std::string openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      return "could not open the loopback device 'ALC_SOFT_loopback' [extension missing]";
    const auto openLoopbackDevice =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto isFormatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopbackDevice || !isFormatSupported || !renderSamples)
      return "could not open the loopback device 'ALC_SOFT_loopback' [entry points missing]";
    device.reset(openLoopbackDevice(nullptr));
    if (!device) return "could not open the loopback device 'ALC_SOFT_loopback' [" + alcErrorText(nullptr) + "]";
    if (!isFormatSupported(device.get(), kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      device.reset();
      return "could not open the loopback device 'ALC_SOFT_loopback' [48000 Hz stereo float unsupported]";
    }
    // No HRTF and not OpenAL's limiter: that one holds peaks at full scale, ours below it. No
    // sends either (no effects are used): each of the 256 voices OpenAL Soft makes up front
    // holds its sends' filters, 0.75 MB in all.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS,
                                 0,
                                 ALC_FREQUENCY,
                                 kLoopbackRate,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    context.reset(alcCreateContext(device.get(), attributes));
    if (!context) {
      const std::string why = alcErrorText(device.get());
      device.reset();
      return "could not start the loopback device 'ALC_SOFT_loopback' [" + why + "]";
    }
    return {};
  }
#else
  // --- the browser's output ---------------------------------------------------------------

  /// Opens the browser's output (an AudioContext, resumed by the page's first touch, click or
  /// key). False, logged, when the browser has no Web Audio.
  bool openBrowserOutput() {
    device.reset(alcOpenDevice(nullptr));
    if (device) context.reset(alcCreateContext(device.get(), nullptr));
    if (!context) {
      logLine("no audio output in this browser; the game runs silent [" + alcErrorText(device.get()) + "]");
      device.reset();
      return false;
    }
    ALCint frequency = 0;
    alcGetIntegerv(device.get(), ALC_FREQUENCY, 1, &frequency);
    if (frequency > 0) rate = frequency;
    limitBrowserMix(reinterpret_cast<std::intptr_t>(context.get()), PeakLimiter::kCeilingDb, PeakLimiter::kKneeDb);
    mode = Mode::Device;
    return true;
  }
#endif
};

// --- creation ----------------------------------------------------------------------------

bool OpenALMixer::Impl::open(DeviceWait wait) {
  if (opened) return true;
  if (openFailed) return false;
#ifdef __EMSCRIPTEN__
  (void)wait;
  opened = requested == Mode::Device ? openBrowserOutput() : (logLine("no loopback mixing in a browser"), false);
#else
  startOpening();
  if (wait != DeviceWait::Whole && loopbackOpening.valid() &&
      loopbackOpening.wait_for(wait == DeviceWait::None ? std::chrono::milliseconds(0) : kMaxFrameWait) !=
          std::future_status::ready)
    return false;
  const std::string failure = loopbackOpening.valid() ? loopbackOpening.get() : openLoopback();
  opened = failure.empty();
  if (opened) {
    rate = kLoopbackRate;
    mode = Mode::Loopback;
  } else {
    logLine(failure);
  }
#endif
  if (!opened) {
    openFailed = true;
    return false;
  }
  makeCurrent();
  directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
  block.resize(static_cast<std::size_t>(kRenderBlockFrames) * 2);
#ifdef __EMSCRIPTEN__
  if (paused) alcDevicePause(device.get());  // a pause asked before it opened
#else
  if (requested == Mode::Device) openOutput();      // keeps a pause asked before it opened
#endif
  return true;
}

std::unique_ptr<OpenALMixer> OpenALMixer::create(Mode mode, bool deferOpen, double streamLongerThanSeconds) {
  auto impl = std::make_unique<Impl>();
  impl->requested = impl->mode = mode;
  impl->streamLongerThanSeconds = streamLongerThanSeconds;
  if (!deferOpen && !impl->open()) return nullptr;
#ifndef __EMSCRIPTEN__
  impl->deferred = deferOpen;
#endif
  return std::unique_ptr<OpenALMixer>(new OpenALMixer(std::move(impl)));
}

OpenALMixer::OpenALMixer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenALMixer::~OpenALMixer() = default;

OpenALMixer::Mode OpenALMixer::mode() const { return impl_->mode; }
OpenALMixer::OutputPeriod OpenALMixer::outputPeriod() const { return impl_->period; }
int OpenALMixer::sampleRate() const { return impl_->rate; }
void OpenALMixer::setSink(SampleSink sink) {
  if (sink) ready(DeviceWait::Whole);  // a recording starts at once, not with the first sound
  impl_->sink = std::move(sink);
}

// --- clips -------------------------------------------------------------------------------

ClipId OpenALMixer::loadClip(const std::string& filePath, std::string* error) {
  auto fail = [&](const std::string& what, const std::string& detail) -> ClipId {
    // A caller that asks for the error reports it with its own context: one line per failure.
    const std::string message = what + " '" + filePath + "' [" + detail + "]";
    if (error) *error = message;
    else logLine(message);
    return 0;
  };

  // The header is read here, so a missing or foreign file is reported at once; the samples
  // are decoded on a worker (or, for a long clip, as it plays).
  VorbisFile file;
  std::string what, detail;
#ifdef __EMSCRIPTEN__
  // A long file the page brings after the first frame (the music): streamed once it is here.
  if (fileArrivesLater(filePath.c_str())) {
    if (!ready() && !impl_->opening())
      return fail("no audio device for sound", "OpenAL could not open even a loopback device");
    Clip clip;
    clip.path = filePath;
    clip.channels = 2;
    clip.streamed = clip.arriving = true;
    const ClipId id = impl_->nextClip++;
    impl_->clips.emplace(id, std::move(clip));
    return id;
  }
#endif
  int channels = 0, rate = 0;
  long long frames = 0;
  if (!peekVorbis(filePath, channels, rate, frames)) {
    if (!file.open(filePath, what, detail)) return fail(what, detail);
    channels = file.channels(), rate = file.rate(), frames = file.frames();
  }
  // A clip asks nothing of the device, which opens with the first voice or after the first
  // frame; its buffer is made once it is open.
  if (impl_->openFailed) return fail("no audio device for sound", "OpenAL could not open even a loopback device");

  Clip clip;
  clip.path = filePath;
  // A mono clip would be panned to the centre at about -4.5 dB per side; as a stereo pair of
  // equal channels played direct it sounds at the level it was made, like the stereo music.
  clip.channels = channels;
  clip.lengthSeconds = static_cast<float>(static_cast<double>(frames) / rate);
  clip.streamed = clip.lengthSeconds > impl_->streamLongerThanSeconds;
  // A scene names every clip it may play: decoded once the first frame is out and the device
  // open (the workers are then making its pictures), or at once for a voice that takes it.
  clip.deferred = !clip.streamed;
  const ClipId id = impl_->nextClip++;
  impl_->clips.emplace(id, std::move(clip));
  return id;
}

void OpenALMixer::unloadClip(ClipId clip) {
  const auto it = impl_->clips.find(clip);
  if (it == impl_->clips.end()) return;
  impl_->makeCurrent();
  // AL refuses to delete a buffer that a source still holds.
  for (auto& [id, voice] : impl_->voices) {
    if (voice.clip != clip) continue;
    alSourceStop(voice.source.get());
    alSourcei(voice.source.get(), AL_BUFFER, 0);
    voice.stream.reset();
    voice.clip = 0;
    voice.waiting = false;
  }
  impl_->clips.erase(it);  // a decoding still running is left to finish; nobody reads it
}

float OpenALMixer::clipLengthSeconds(ClipId clip) const {
  const Clip* found = impl_->findClip(clip);
  return found ? found->lengthSeconds : 0.0f;
}

// --- voices ------------------------------------------------------------------------------

VoiceId OpenALMixer::createVoice() {
  // A voice asked for while the device opens gets its source once it is open (see ready()).
  const bool open = ready(DeviceWait::None);
  if (!open && !impl_->opening()) return 0;
  Voice voice;
  if (open && !impl_->makeSource(voice)) return 0;
  const VoiceId id = impl_->nextVoice++;
  impl_->voices.emplace(id, std::move(voice));
  return id;
}

bool OpenALMixer::ready(DeviceWait wait) {
  const bool wasOpen = impl_->opened;
  if (!impl_->open(wait)) {
    if (!impl_->opening())  // failed for good: what waited for the device never plays
      for (auto& [id, voice] : impl_->voices) voice.playWhenReady = false;
    return false;
  }
  if (wasOpen) return true;
  // Just opened: the voices made meanwhile get their sources, and what they were asked.
  for (auto& [id, voice] : impl_->voices) {
    if (voice.source.get() != 0) continue;
    const ClipId clip = voice.clip;
    const bool loop = voice.loop, playAsked = voice.playWhenReady;
    const float pitch = voice.pitch;
    if (!impl_->makeSource(voice)) continue;  // its volume and mute go with the source
    setClip(id, clip);
    setLoop(id, loop);
    setPitch(id, pitch);
    if (playAsked) play(id);
  }
  return true;
}

void OpenALMixer::destroyVoice(VoiceId voice) {
  if (!impl_->findVoice(voice)) return;
  impl_->voices.erase(voice);
}

void OpenALMixer::setClip(VoiceId voice, ClipId clip) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  v->playWhenReady = false;
  v->stream.reset();
  v->waiting = false;
  v->clip = 0;
  const auto found = clip ? impl_->clips.find(clip) : impl_->clips.end();
  if (clip && found == impl_->clips.end()) logLine("no clip '" + std::to_string(clip) + "' [unloaded or never loaded]");
  if (v->source.get() == 0) {  // the device is opening: the clip is given with the source
    if (found != impl_->clips.end()) v->clip = clip;
    return;
  }
  alSourceStop(v->source.get());
  alSourcei(v->source.get(), AL_BUFFER, 0);
  if (found == impl_->clips.end()) return;
  Clip& c = found->second;
  if (c.arriving) {  // given its stream when the file is here (takeArrivals)
    v->clip = clip;
    return;
  }
  if (c.streamed) {
    auto stream = std::make_unique<Stream>();
    stream->path = c.path;
    const VorbisFile* file = stream->decoder();
    if (!file) return;
    stream->stereo = impl_->playsStereo(c);
    stream->channels = stream->stereo ? 2 : file->channels();
    stream->rate = file->rate();
    alGetError();
    ALuint names[kStreamBuffers] = {};
    alGenBuffers(kStreamBuffers, names);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
      logLine("could not make buffers for sound '" + c.path + "' [" + alErrorText(e) + "]");
      return;
    }
    for (const ALuint name : names) {
      stream->buffers.emplace_back(name);
      stream->idle.push_back(name);
    }
    v->stream = std::move(stream);
  } else if (c.buffer.get() != 0) {
    alSourcei(v->source.get(), AL_BUFFER, static_cast<ALint>(c.buffer.get()));
  } else {
    impl_->startDecoding(c);
    v->waiting = c.decoding.valid();  // given its buffer once decoded
  }
  v->clip = clip;
}

void OpenALMixer::setLoop(VoiceId voice, bool loop) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  v->loop = loop;
  if (v->source.get() == 0) return;
  if (!v->stream) {
    alSourcei(v->source.get(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    return;
  }
  // A stream loops by decoding round again; what is queued already plays out.
  Stream& s = *v->stream;
  s.loop = loop;
  if (loop && s.active && s.atEnd)
    if (VorbisFile* file = s.decoder(); file && file->rewind()) s.atEnd = false;
}

void OpenALMixer::setVolume(VoiceId voice, float volume01) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  v->volume = volume01 >= 0 ? std::min(volume01, 1.0f) : 0.0f;  // NaN reads as 0
  impl_->applyGain(*v);
}

void OpenALMixer::setMute(VoiceId voice, bool mute) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  v->mute = mute;
  impl_->applyGain(*v);
}

void OpenALMixer::setPitch(VoiceId voice, float pitch) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  // AL has no reverse playback; a negative pitch holds the voice still, as 0 does.
  v->pitch = pitch >= 0 ? std::min(pitch, kMaxPitch) : 0.0f;
  if (v->source.get() != 0) alSourcef(v->source.get(), AL_PITCH, v->pitch);
}

void OpenALMixer::play(VoiceId voice) {
  Voice* v = impl_->findVoice(voice);
  if (!v || v->clip == 0) return;
  // A frame does not wait long for the device or the clip's samples: the voice then starts
  // in a later frame, once they are there.
  if (v->source.get() == 0 && ready(DeviceWait::None)) v = impl_->findVoice(voice);
  if (v->source.get() == 0) {
    v->playWhenReady = true;
    return;
  }
  if (const Clip* c = impl_->findClip(v->clip); c && c->arriving) {
    v->playWhenReady = true;
    return;
  }
  if (v->stream) {
    impl_->startStream(*v);
    return;
  }
  if (v->waiting) {
    impl_->finishDecoding(v->clip);
    impl_->makeCurrent();
  }
  if (v->waiting) {
    v->playWhenReady = true;
    return;
  }
  // Rewinding first also restarts a voice held by a device pause, which Play alone would resume.
  alSourceRewind(v->source.get());
  alSourcePlay(v->source.get());
}

void OpenALMixer::stop(VoiceId voice) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  v->playWhenReady = false;
  if (v->source.get() == 0) return;
  alSourceStop(v->source.get());
  if (v->stream) {
    impl_->unqueueAll(*v);
    v->stream->active = false;
  }
}

bool OpenALMixer::isPlaying(VoiceId voice) const {
  const Voice* v = impl_->findVoice(voice);
  if (!v) return false;
  if (v->playWhenReady) return true;  // to the game it has started
  if (v->stream) return v->stream->active;
  // Voices are paused only with the device; to the game they are still playing.
  const ALint state = impl_->sourceState(*v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

// --- device ------------------------------------------------------------------------------

// A paused device renders nothing, so every voice holds where it is.
void OpenALMixer::pauseDevice() {
  Impl& m = *impl_;
  if (m.paused) return;
  m.paused = true;
#ifdef __EMSCRIPTEN__
  if (m.device) alcDevicePause(m.device.get());
#else
  if (m.output) SDL_PauseAudioDevice(m.output, 1);  // loopback: renderLoopback() emits silence
#endif
}

void OpenALMixer::resumeDevice() {
  Impl& m = *impl_;
  if (!m.paused) return;
  m.paused = false;
#ifdef __EMSCRIPTEN__
  if (m.device) alcDeviceResume(m.device.get());
#else
  if (m.output) SDL_PauseAudioDevice(m.output, 0);
#endif
}

#ifdef __EMSCRIPTEN__
void OpenALMixer::takeArrivals() {
  for (auto& [clipId, clip] : impl_->clips) {
    if (!clip.arriving || fileArrivesLater(clip.path.c_str())) continue;
    clip.arriving = false;
    VorbisFile file;
    std::string what, detail;
    if (!file.open(clip.path, what, detail)) {
      logLine(what + " '" + clip.path + "' [" + detail + "]");
      continue;
    }
    clip.channels = file.channels();
    clip.lengthSeconds = static_cast<float>(static_cast<double>(file.frames()) / file.rate());
    // The voices given it meanwhile get their streams, and start if they were played.
    for (auto& [voiceId, voice] : impl_->voices) {
      if (voice.clip != clipId || voice.source.get() == 0) continue;
      const bool played = voice.playWhenReady;
      setClip(voiceId, clipId);
      if (played) play(voiceId);
    }
  }
}
#endif

bool OpenALMixer::renderLoopback(float* interleavedStereo, int frames) {
  Impl& m = *impl_;
  if (!ready(DeviceWait::Whole) || m.mode != Mode::Loopback || frames < 0 || (frames > 0 && !interleavedStereo))
    return false;
  if (frames == 0) return true;
  if (m.paused) {
    std::fill_n(interleavedStereo, static_cast<std::size_t>(frames) * 2, 0.0f);
    return true;
  }
  m.collectDecoded(true);
  m.makeCurrent();
  // Streams are fed before every period, as a device's thread would find them.
  for (int done = 0; done < frames; done += kMixPeriodFrames) {
    m.pumpStreams(true);
    m.mix(interleavedStereo + 2 * done, std::min(kMixPeriodFrames, frames - done));
  }
  return true;
}

void OpenALMixer::advance(float deltaSeconds) {
  Impl& m = *impl_;
  // Nothing can sound before a clip or a voice was asked for; then the device being opened is
  // looked at every frame, for a moment.
  if (!m.opened && ((m.clips.empty() && m.voices.empty()) || !ready())) return;
  for (auto& [id, clip] : m.clips) m.startDecoding(clip);
  if (m.mode == Mode::Device) {
    // SDL's thread pulls the mix; the main thread keeps the streams fed, a frame at a time.
    m.collectDecoded();
#ifdef __EMSCRIPTEN__
    takeArrivals();
#endif
    m.pumpStreams(false);
    return;
  }
  if (!(deltaSeconds > 0)) return;
  const double exact = m.frameCarry + std::min(deltaSeconds, kMaxAdvanceSeconds) * static_cast<double>(m.rate);
  long long frames = std::llround(exact);
  m.frameCarry = exact - static_cast<double>(frames);
  while (frames > 0) {
    const int n = static_cast<int>(std::min<long long>(frames, kRenderBlockFrames));
    renderLoopback(m.block.data(), n);
    if (m.sink) m.sink(m.block.data(), n);
    frames -= n;
  }
}

}  // namespace platform
