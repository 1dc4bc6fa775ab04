#include "platform/audio/OpenALMixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <SDL.h>
#include <sndfile.h>
#ifdef MOOLARK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "platform/audio/PeakLimiter.h"

// Sections: library handles, clip decoding, the mixer state, creation, clips, voices, device.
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

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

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

struct DecodedSound {
  std::vector<std::int16_t> samples;  // interleaved
  int channels = 0;
  int sampleRate = 0;
  long long frames() const { return channels ? static_cast<long long>(samples.size()) / channels : 0; }
};

constexpr int kMaxSampleRate = 192000;
constexpr long long kMaxClipSeconds = 30 * 60;  // longer files are cut: a clip lives in memory

/// Decodes a WAV or Ogg Vorbis file into 16-bit samples. On failure returns false and sets
/// `what` and `detail` for the log line.
bool decodeSound(const std::string& path, DecodedSound& out, std::string& what, std::string& detail) {
  SF_INFO info{};
  SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    what = "could not open sound";
    detail = sf_strerror(nullptr);
    return false;
  }
  if (info.channels != 1 && info.channels != 2) {
    what = "unsupported channel count in sound";
    detail = std::to_string(info.channels) + " channels; mono or stereo only";
    return false;
  }
  if (info.samplerate <= 0 || info.samplerate > kMaxSampleRate) {
    what = "unsupported sample rate in sound";
    detail = std::to_string(info.samplerate) + " Hz";
    return false;
  }
  // Read as normalised floats and convert ourselves: libsndfile's float-to-int scaling
  // (SFC_SET_SCALE_FLOAT_INT_READ) scales every float or Vorbis file up to its own peak,
  // which would make each clip as loud as it can be instead of as loud as it was made.
  // Read in blocks: the frame count in a damaged header cannot be trusted.
  const long long maxFrames = kMaxClipSeconds * info.samplerate;
  constexpr sf_count_t kBlockFrames = 4096;
  out.channels = info.channels;
  out.sampleRate = info.samplerate;
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames * info.channels));
  while (out.frames() < maxFrames) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlockFrames);
    const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels);
    for (std::size_t i = 0; i < n; ++i)
      out.samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f)));
    if (got < kBlockFrames) break;
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    what = "could not decode sound";
    detail = sf_strerror(file.get());
    return false;
  }
  if (out.samples.empty()) {
    what = "no samples in sound";
    detail = "the file holds no audio";
    return false;
  }
  return true;
}

struct Clip {
  Buffer buffer;
  float lengthSeconds = 0;
};

struct Voice {
  Source source;
  ClipId clip = 0;
  float volume = 1;
  bool mute = false;
};

constexpr float kMaxPitch = 255;  // OpenAL Soft's own ceiling
constexpr float kMaxAdvanceSeconds = 60;  // a longer frame (a debugger break) is not mixed out
constexpr int kRenderBlockFrames = 1024;
// OpenAL ramps a gain change over one mix call; mixing in short periods, as a device does,
// keeps a mute or volume change as quick as on a device whatever size the caller asks for.
constexpr int kMixPeriodFrames = 256;
// Frames SDL asks for per callback on the output device (about 21 ms at 48000 Hz).
constexpr int kDevicePeriodFrames = 1024;

}  // namespace

// --- the mixer state ---------------------------------------------------------------------

struct OpenALMixer::Impl {
  Mode requested = Mode::Loopback;
  Mode mode = Mode::Loopback;
  bool opened = false;
  bool openFailed = false;
  int rate = kLoopbackRate;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  bool directChannels = false;
  // Device mode: SDL's output device, whose thread pulls the mix; 0 otherwise.
  SDL_AudioDeviceID output = 0;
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

  /// Opens the device (or the loopback fallback) on first need; false once that failed.
  bool open();

  ~Impl() {
    closeOutput();  // the audio thread stops before anything it renders from goes
    makeCurrent();
    voices.clear();
    clips.clear();
  }

  /// The one mixing path of both modes: `frames` frames of interleaved stereo.
  void mix(float* interleavedStereo, int frames) {
    for (int done = 0; done < frames; done += kMixPeriodFrames)
      renderSamples(device.get(), interleavedStereo + 2 * done, std::min(kMixPeriodFrames, frames - done));
    limiter.process(interleavedStereo, frames);
  }

  // SDL's audio thread. OpenAL Soft renders under its device lock, so the main thread may
  // change sources meanwhile, as with any of its own output back-ends.
  static void pullOutput(void* self, Uint8* stream, int bytes) {
    auto* m = static_cast<Impl*>(self);
    m->mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
  }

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
    alGetSourcei(voice.source.get(), AL_SOURCE_STATE, &state);
    return state;
  }

  void applyGain(const Voice& voice) const { alSourcef(voice.source.get(), AL_GAIN, voice.mute ? 0.0f : voice.volume); }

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
    // No changes allowed: SDL converts our 48000 Hz stereo float to whatever the device takes.
    output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output == 0) {
      noDevice();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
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

  bool openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      logLine("could not open the loopback device 'ALC_SOFT_loopback' [extension missing]");
      return false;
    }
    const auto openLoopbackDevice =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto isFormatSupported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopbackDevice || !isFormatSupported || !renderSamples) {
      logLine("could not open the loopback device 'ALC_SOFT_loopback' [entry points missing]");
      return false;
    }
    device.reset(openLoopbackDevice(nullptr));
    if (!device) {
      logLine("could not open the loopback device 'ALC_SOFT_loopback' [" + alcErrorText(nullptr) + "]");
      return false;
    }
    if (!isFormatSupported(device.get(), kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      logLine("could not open the loopback device 'ALC_SOFT_loopback' [48000 Hz stereo float unsupported]");
      device.reset();
      return false;
    }
    // No HRTF and not OpenAL's limiter: that one holds peaks at full scale, ours below it.
    const ALCint attributes[] = {ALC_FREQUENCY,       kLoopbackRate,  ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_HRTF_SOFT,            ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    context.reset(alcCreateContext(device.get(), attributes));
    if (!context) {
      logLine("could not start the loopback device 'ALC_SOFT_loopback' [" + alcErrorText(device.get()) + "]");
      device.reset();
      return false;
    }
    rate = kLoopbackRate;
    mode = Mode::Loopback;
    return true;
  }
};

// --- creation ----------------------------------------------------------------------------

bool OpenALMixer::Impl::open() {
  if (opened) return true;
  if (openFailed) return false;
  opened = openLoopback();
  if (!opened) {
    openFailed = true;
    return false;
  }
  makeCurrent();
  directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
  block.resize(static_cast<std::size_t>(kRenderBlockFrames) * 2);
  if (requested == Mode::Device) openOutput();  // keeps a pause asked before it opened
  return true;
}

std::unique_ptr<OpenALMixer> OpenALMixer::create(Mode mode, bool deferOpen) {
  auto impl = std::make_unique<Impl>();
  impl->requested = impl->mode = mode;
  if (!deferOpen && !impl->open()) return nullptr;
  return std::unique_ptr<OpenALMixer>(new OpenALMixer(std::move(impl)));
}

OpenALMixer::OpenALMixer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenALMixer::~OpenALMixer() = default;

OpenALMixer::Mode OpenALMixer::mode() const { return impl_->mode; }
int OpenALMixer::sampleRate() const { return impl_->rate; }
void OpenALMixer::setSink(SampleSink sink) {
  if (sink) impl_->open();  // a recording starts at once, not with the first sound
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

  DecodedSound sound;
  std::string what, detail;
  if (!decodeSound(filePath, sound, what, detail)) return fail(what, detail);
  if (!impl_->open()) return fail("no audio device for sound", "OpenAL could not open even a loopback device");

  // A mono clip would be panned to the centre at about -4.5 dB per side; as a stereo pair of
  // equal channels played direct it sounds at the level it was made, like the stereo music.
  if (sound.channels == 1 && impl_->directChannels) {
    std::vector<std::int16_t> stereo(sound.samples.size() * 2);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = sound.samples[i];
    sound.samples = std::move(stereo);
    sound.channels = 2;
  }

  impl_->makeCurrent();
  alGetError();  // clear anything left by an earlier call
  ALuint name = 0;
  alGenBuffers(1, &name);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) return fail("could not make a buffer for sound", alErrorText(e));
  Buffer buffer(name);
  const ALenum format = sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  alBufferData(buffer.get(), format, sound.samples.data(),
               static_cast<ALsizei>(sound.samples.size() * sizeof(std::int16_t)), sound.sampleRate);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) return fail("could not upload sound", alErrorText(e));

  const ClipId id = impl_->nextClip++;
  impl_->clips.emplace(id, Clip{std::move(buffer), static_cast<float>(sound.frames()) / sound.sampleRate});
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
    voice.clip = 0;
  }
  impl_->clips.erase(it);
}

float OpenALMixer::clipLengthSeconds(ClipId clip) const {
  const Clip* found = impl_->findClip(clip);
  return found ? found->lengthSeconds : 0.0f;
}

// --- voices ------------------------------------------------------------------------------

VoiceId OpenALMixer::createVoice() {
  if (!impl_->open()) return 0;
  impl_->makeCurrent();
  alGetError();
  ALuint name = 0;
  alGenSources(1, &name);
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
    logLine("could not make a voice 'source " + std::to_string(impl_->voices.size() + 1) + "' [" + alErrorText(e) +
            "]");
    return 0;
  }
  Voice voice{Source(name)};
  // Voices are not placed in space: no distance attenuation, stereo clips kept as they are.
  alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(name, AL_POSITION, 0, 0, 0);
  alSourcef(name, AL_ROLLOFF_FACTOR, 0);
  if (impl_->directChannels) alSourcei(name, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  impl_->applyGain(voice);

  const VoiceId id = impl_->nextVoice++;
  impl_->voices.emplace(id, std::move(voice));
  return id;
}

void OpenALMixer::destroyVoice(VoiceId voice) {
  if (!impl_->findVoice(voice)) return;
  impl_->voices.erase(voice);
}

void OpenALMixer::setClip(VoiceId voice, ClipId clip) {
  Voice* v = impl_->findVoice(voice);
  if (!v) return;
  alSourceStop(v->source.get());
  const Clip* found = clip ? impl_->findClip(clip) : nullptr;
  if (clip && !found) logLine("no clip '" + std::to_string(clip) + "' [unloaded or never loaded]");
  alSourcei(v->source.get(), AL_BUFFER, found ? static_cast<ALint>(found->buffer.get()) : 0);
  v->clip = found ? clip : 0;
}

void OpenALMixer::setLoop(VoiceId voice, bool loop) {
  if (Voice* v = impl_->findVoice(voice)) alSourcei(v->source.get(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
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
  const float clamped = pitch >= 0 ? std::min(pitch, kMaxPitch) : 0.0f;
  alSourcef(v->source.get(), AL_PITCH, clamped);
}

void OpenALMixer::play(VoiceId voice) {
  Voice* v = impl_->findVoice(voice);
  if (!v || v->clip == 0) return;
  // Rewinding first also restarts a voice held by a device pause, which Play alone would resume.
  alSourceRewind(v->source.get());
  alSourcePlay(v->source.get());
}

void OpenALMixer::stop(VoiceId voice) {
  if (Voice* v = impl_->findVoice(voice)) alSourceStop(v->source.get());
}

bool OpenALMixer::isPlaying(VoiceId voice) const {
  const Voice* v = impl_->findVoice(voice);
  if (!v) return false;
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
  if (m.output) SDL_PauseAudioDevice(m.output, 1);  // loopback: renderLoopback() emits silence
}

void OpenALMixer::resumeDevice() {
  Impl& m = *impl_;
  if (!m.paused) return;
  m.paused = false;
  if (m.output) SDL_PauseAudioDevice(m.output, 0);
}

bool OpenALMixer::renderLoopback(float* interleavedStereo, int frames) {
  Impl& m = *impl_;
  if (!m.open() || m.mode != Mode::Loopback || frames < 0 || (frames > 0 && !interleavedStereo)) return false;
  if (frames == 0) return true;
  if (m.paused) {
    std::fill_n(interleavedStereo, static_cast<std::size_t>(frames) * 2, 0.0f);
    return true;
  }
  m.mix(interleavedStereo, frames);
  return true;
}

void OpenALMixer::advance(float deltaSeconds) {
  Impl& m = *impl_;
  if (!m.opened || m.mode != Mode::Loopback || !(deltaSeconds > 0)) return;  // nothing can sound yet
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
