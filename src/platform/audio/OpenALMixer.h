#pragma once
// The audio mixer on OpenAL Soft. One AL source per voice; clips are Ogg Vorbis, decoded by
// libvorbisfile. A clip of a few seconds is decoded whole on a worker thread (it is ready long
// before it is first played) into one AL buffer; a long one (the music) is streamed: each voice
// playing it decodes a few buffers ahead on a worker and queues them (a frame waits a moment at
// most for one, and a later frame queues it; a stop waits for none). OpenAL Soft mixes 48000 Hz
// stereo on a loopback device and every block passes our PeakLimiter, so no mix of sounds
// reaches full scale.
//
// Two modes, chosen at creation:
//   Device    plays through SDL's default output device, whose audio thread pulls the mix.
//   Loopback  mixes only when asked (renderLoopback, advance); used by tests and by headless
//             runs that write what they play to a WAV file.
#include <functional>
#include <memory>

#include "engine/Audio.h"

namespace platform {

class OpenALMixer final : public engine::AudioMixer {
 public:
  enum class Mode { Device, Loopback };
  static constexpr int kLoopbackRate = 48000;
  static constexpr double kStreamLongerThanSeconds = 8;

  /// Receives each block advance() mixes: `frames` frames of interleaved stereo floats.
  using SampleSink = std::function<void(const float* interleavedStereo, int frames)>;

  /// Opens a mixer. Device falls back to Loopback (one log line) when no output device opens.
  /// Null, logged, when OpenAL cannot make even a loopback device. With `deferOpen` the device
  /// opens with the first voice (or sink), or at the first advance() once a clip is loaded (the
  /// end of the first frame), so a scene is built and drawn without it: OpenAL's part is made
  /// on a worker then, the output device after; mode() is the requested mode until it has opened. A call waits for that
  /// worker no longer than kMaxFrameWait: voices made and played before it is done start once it is, in a later frame,
  /// as does a voice played before its clip is decoded (the loopback's mix excepted, below). Clips longer than
  /// `streamLongerThanSeconds` are streamed.
  static std::unique_ptr<OpenALMixer> create(Mode mode = Mode::Device, bool deferOpen = false,
                                             double streamLongerThanSeconds = kStreamLongerThanSeconds);
  ~OpenALMixer() override;
  OpenALMixer(const OpenALMixer&) = delete;
  OpenALMixer& operator=(const OpenALMixer&) = delete;

  /// The mode actually in use (Loopback after a fallback).
  Mode mode() const;
  /// Device mode: the output period as asked for and as the device took it. A sound starts
  /// within a period and the device plays the one before it: two periods to the device, computed
  /// (the device's and the sound server's own latency come on top; SDL 2 reports neither).
  struct OutputPeriod {
    int rate = 0;  ///< Hz; 0 until an output device is open
    int askedFrames = 0, givenFrames = 0;
    double latencyMs() const { return rate > 0 ? 2000.0 * givenFrames / rate : 0; }
  };
  OutputPeriod outputPeriod() const;
  /// Output sample rate, Hz.
  int sampleRate() const;
  /// Loopback: where advance() sends what it mixes; an empty sink discards it.
  void setSink(SampleSink sink);
  /// Loopback only: mixes the next `frames` frames into `interleavedStereo` (2 * frames floats).
  /// While the device is paused this writes silence and the voices do not move on. It mixes
  /// offline: a voice played before its clip was decoded is waited for, and starts at once.
  /// False (nothing written) in Device mode.
  bool renderLoopback(float* interleavedStereo, int frames);

  /// Reads the file's header; the samples follow on a worker (see above). The error reads
  /// "what failed 'file' [library text]"; with no `error` it is logged instead. Damaged data
  /// found while decoding is logged then, and the clip plays what could be decoded.
  engine::ClipId loadClip(const std::string& filePath, std::string* error) override;
  void unloadClip(engine::ClipId clip) override;
  float clipLengthSeconds(engine::ClipId clip) const override;

  engine::VoiceId createVoice() override;
  void destroyVoice(engine::VoiceId voice) override;
  void setClip(engine::VoiceId voice, engine::ClipId clip) override;
  void setLoop(engine::VoiceId voice, bool loop) override;
  void setVolume(engine::VoiceId voice, float volume01) override;
  void setMute(engine::VoiceId voice, bool mute) override;
  void setPitch(engine::VoiceId voice, float pitch) override;
  void play(engine::VoiceId voice) override;
  void stop(engine::VoiceId voice) override;
  bool isPlaying(engine::VoiceId voice) const override;

  void pauseDevice() override;
  void resumeDevice() override;
  /// Loopback: mixes round(deltaSeconds * rate) frames, carrying the fraction to the next call,
  /// and hands them to the sink. Device: feeds the streams and takes in decoded clips.
  void advance(float deltaSeconds) override;

 private:
  struct Impl;
  explicit OpenALMixer(std::unique_ptr<Impl> impl);
  /// How long a call waits for a device being opened on a worker: not at all (a frame's own
  /// calls, a voice made or played: the frame's end, advance(), starts what they asked for),
  /// kMaxFrameWait at most (the frame's end), or until it is open (a recording).
  enum class DeviceWait { None, Frame, Whole };
  /// The device is open (waited for as `wait` says); the voices made before it get their
  /// sources and start if they were played.
  bool ready(DeviceWait wait = DeviceWait::Frame);
#ifdef __EMSCRIPTEN__
  /// The clips whose files the page has brought since the last frame (the music, after the
  /// first frame): the voices given them get their streams, and start if they were played.
  void takeArrivals();
#endif
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
