// AudioSource: a component that drives one voice of the runtime's mixer. The voice is made on
// first use, so a channel that never sounds costs nothing; without a mixer (headless tests)
// every operation is a no-op and the channel never plays.
#include "engine/Ui.h"

#include <algorithm>
#include <utility>

#include "engine/Runtime.h"

namespace engine {
namespace {

AudioMixer* currentMixer() {
  // current(), not get(): a channel may be destroyed with no runtime left (a test's own node).
  const Runtime* runtime = Runtime::current();
  return runtime ? runtime->mixer() : nullptr;
}

}  // namespace

AudioMixer* AudioSource::voiceMixer() const { return voice_ != 0 ? currentMixer() : nullptr; }

AudioSource::~AudioSource() {
  // The runtime keeps itself current while its scenes are destroyed, so this is the mixer
  // that made the voice.
  if (AudioMixer* mixer = voiceMixer()) mixer->destroyVoice(voice_);
}

VoiceId AudioSource::voice() {
  if (voice_ != 0) return voice_;
  AudioMixer* mixer = currentMixer();
  if (!mixer) return 0;
  voice_ = mixer->createVoice();
  if (voice_ == 0) return 0;
  mixer->setClip(voice_, clip_ ? clip_->clip : 0);
  mixer->setLoop(voice_, loop_);
  mixer->setVolume(voice_, volume_);
  mixer->setMute(voice_, mute_);
  mixer->setPitch(voice_, pitch_);
  return voice_;
}

void AudioSource::setClip(std::shared_ptr<SoundClip> clip) {
  clip_ = std::move(clip);
  if (AudioMixer* mixer = voiceMixer()) mixer->setClip(voice_, clip_ ? clip_->clip : 0);
}

void AudioSource::setLoop(bool loop) {
  loop_ = loop;
  if (AudioMixer* mixer = voiceMixer()) mixer->setLoop(voice_, loop_);
}

void AudioSource::setVolume(float volume01) {
  volume_ = volume01 >= 0 ? std::min(volume01, 1.0f) : 0.0f;  // NaN reads as 0
  if (AudioMixer* mixer = voiceMixer()) mixer->setVolume(voice_, volume_);
}

void AudioSource::setMute(bool mute) {
  mute_ = mute;
  if (AudioMixer* mixer = voiceMixer()) mixer->setMute(voice_, mute_);
}

void AudioSource::setPitch(float pitch) {
  pitch_ = pitch;
  if (AudioMixer* mixer = voiceMixer()) mixer->setPitch(voice_, pitch_);
}

void AudioSource::play() {
  if (!clip_ || clip_->clip == 0) return;
  if (const VoiceId v = voice())
    if (AudioMixer* mixer = currentMixer()) mixer->play(v);
}

void AudioSource::stop() {
  if (AudioMixer* mixer = voiceMixer()) mixer->stop(voice_);
}

bool AudioSource::isPlaying() const {
  const AudioMixer* mixer = voiceMixer();
  return mixer && mixer->isPlaying(voice_);
}

void AudioSource::Awake() {
  if (playOnAwake) play();
}

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
  t.property("clip", &AudioSource::clip, &AudioSource::setClip)
      .property("loop", &AudioSource::loop, &AudioSource::setLoop)
      .property("volume", &AudioSource::volume, &AudioSource::setVolume)
      .property("mute", &AudioSource::mute, &AudioSource::setMute)
      .property("pitch", &AudioSource::pitch, &AudioSource::setPitch)
      .field("playOnAwake", &AudioSource::playOnAwake);
}

}  // namespace engine
