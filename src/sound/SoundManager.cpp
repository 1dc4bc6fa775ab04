/*
 * Plays sounds by name and keeps a reference to each channel it makes, so that a later call finds
 * it again. Play drops dead references, looks for a match, has makeChannel build a channel if
 * there is none, and sets loop, volume and pitch before starting it. The other calls walk the list
 * and make nothing. pitch and isMute are stored here so that a channel made later picks them up in
 * Play.
 */
#include "sound/SoundManager.h"

#include <memory>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

void SoundManager::Awake() {
  // Forgets whatever the list held, scene data included; the channels themselves are not stopped.
  sounds.clear();
  instance = this;
}

bool SoundManager::matches(const engine::AudioSource& channel, const std::string& name) const {
  return channel.node().name().find(prefix + name) != std::string::npos;
}

engine::AudioSource* SoundManager::makeChannel(const std::string& name) {
  engine::Runtime& rt = engine::Runtime::get();
  // A name without a resource plays nothing; the resources log the missing file once.
  std::shared_ptr<engine::SoundClip> clip = rt.resources().sound("Sounds/" + name);
  if (!clip) return nullptr;
  engine::Scene* scene = rt.scenes().activeScene();
  if (!scene) {
    engine::log::write("Sound", "no scene to hold the channel of '" + name + "'");
    return nullptr;
  }
  auto holder = std::make_unique<engine::Node>(prefix + name);
  auto* channel = holder->addComponent<engine::AudioSource>();
  channel->setClip(std::move(clip));
  // Switched off before the node joins the scene, so that the sound waits for Play to set its
  // volume and pitch.
  channel->playOnAwake = false;
  // The scene takes ownership of the node; sounds holds only a reference, which goes empty when
  // the node does.
  scene->addRoot(std::move(holder));
  sounds.emplace_back(channel);
  return channel;
}

void SoundManager::Play(const std::string& name, bool loop, bool restartIfPlaying) {
  // Dead references go first, because the search below dereferences each entry without a check.
  std::erase_if(sounds, [](const engine::Ref<engine::AudioSource>& s) { return !s; });
  engine::AudioSource* channel = nullptr;
  for (const auto& s : sounds)
    if (matches(*s, name)) {
      channel = s.get();
      break;
    }
  if (!channel) channel = makeChannel(name);
  if (!channel) return;
  if (loop) channel->setLoop(true);
  channel->setVolume(isMute ? 0.0f : 1.0f);
  channel->setPitch(pitch);
  if (!channel->isPlaying() || restartIfPlaying) channel->play();
}

// Looks past a silent match to later ones, unlike Play, which settles on the first match.
bool SoundManager::IsPlaying(const std::string& name) const {
  for (const auto& s : sounds)
    if (s && matches(*s, name) && s->isPlaying()) return true;
  return false;
}

// Stops each match, not just the first: "pop" also ends a playing "pop2".
void SoundManager::Stop(const std::string& name) {
  for (const auto& s : sounds)
    if (s && matches(*s, name) && s->isPlaying()) s->stop();
}

void SoundManager::StopAll() {
  for (const auto& s : sounds)
    if (s && s->isPlaying()) s->stop();
}

void SoundManager::SetPitch(float value) {
  pitch = value;
  for (const auto& s : sounds)
    if (s) s->setPitch(value);
}

void SoundManager::SetMute(bool mute) {
  isMute = mute;
  for (const auto& s : sounds)
    if (s) s->setMute(mute);
}

void SoundManager::reflect(engine::TypeBuilder<SoundManager>& t) {
  t.field("pitch", &SoundManager::pitch)
      .field("prefix", &SoundManager::prefix)
      .field("isMute", &SoundManager::isMute)
      .field("sounds", &SoundManager::sounds)
      .op("StopAll", &SoundManager::StopAll)
      .op("SetPitch", &SoundManager::SetPitch)
      .op("SetMute", &SoundManager::SetMute);
}
