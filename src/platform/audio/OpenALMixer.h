#pragma once
// The audio mixer on OpenAL Soft. One AL source per voice, one AL buffer per clip (16-bit PCM,
// decoded by libsndfile). OpenAL Soft mixes 48000 Hz stereo on a loopback device and every
// block passes our PeakLimiter, so no mix of sounds reaches full scale.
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

  /// Receives each block advance() mixes: `frames` frames of interleaved stereo floats.
  using SampleSink = std::function<void(const float* interleavedStereo, int frames)>;

  /// Opens a mixer. Device falls back to Loopback (one log line) when no output device opens.
  /// Null, logged, when OpenAL cannot make even a loopback device. With `deferOpen` the device
  /// opens with the first clip or voice (or sink), so a scene without sound never pays for
  /// it; mode() is then the requested mode until it has opened.
  static std::unique_ptr<OpenALMixer> create(Mode mode = Mode::Device, bool deferOpen = false);
  ~OpenALMixer() override;
  OpenALMixer(const OpenALMixer&) = delete;
  OpenALMixer& operator=(const OpenALMixer&) = delete;

  /// The mode actually in use (Loopback after a fallback).
  Mode mode() const;
  /// Output sample rate, Hz.
  int sampleRate() const;
  /// Loopback: where advance() sends what it mixes; an empty sink discards it.
  void setSink(SampleSink sink);
  /// Loopback only: mixes the next `frames` frames into `interleavedStereo` (2 * frames floats).
  /// While the device is paused this writes silence and the voices do not move on.
  /// False (nothing written) in Device mode.
  bool renderLoopback(float* interleavedStereo, int frames);

  /// The error reads "what failed 'file' [library text]"; with no `error` it is logged instead.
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
  /// and hands them to the sink. Device: nothing.
  void advance(float deltaSeconds) override;

 private:
  struct Impl;
  explicit OpenALMixer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
