#pragma once
// The audio mixer seam. The engine's AudioSource component drives voices through it; the
// OpenAL implementation lives in platform/audio. Ids are plain numbers; 0 is "none".
#include <cstdint>
#include <string>

namespace engine {

using ClipId = std::uint32_t;
using VoiceId = std::uint32_t;

class AudioMixer {
 public:
  virtual ~AudioMixer() = default;

  /// Loads an Ogg Vorbis file. Returns 0 and fills `error` on failure.
  virtual ClipId loadClip(const std::string& filePath, std::string* error) = 0;
  virtual void unloadClip(ClipId clip) = 0;
  virtual float clipLengthSeconds(ClipId clip) const = 0;

  /// A voice plays one clip at a time.
  virtual VoiceId createVoice() = 0;
  virtual void destroyVoice(VoiceId voice) = 0;
  virtual void setClip(VoiceId voice, ClipId clip) = 0;  // stops the voice
  virtual void setLoop(VoiceId voice, bool loop) = 0;
  virtual void setVolume(VoiceId voice, float volume01) = 0;
  virtual void setMute(VoiceId voice, bool mute) = 0;
  virtual void setPitch(VoiceId voice, float pitch) = 0;
  /// Starts from the beginning of the clip; a playing voice starts over.
  virtual void play(VoiceId voice) = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual bool isPlaying(VoiceId voice) const = 0;

  /// Pauses / resumes the whole device (the app went to the background and back).
  virtual void pauseDevice() = 0;
  virtual void resumeDevice() = 0;
  /// Loopback mixers advance only when asked: the runtime calls this once per frame with the
  /// frame's real (unscaled) delta. A device-backed mixer ignores it.
  virtual void advance(float deltaSeconds) = 0;
};

}  // namespace engine
