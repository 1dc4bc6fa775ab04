/*
 * Plays effects and music by clip name through audio channels that init() adds to the controller's
 * own node. Effects live in src and music in src_music, and a play or stop call searches just one
 * of the two lists, so a music name given to Play() finds nothing unless an effect shares it.
 * Awake() has to run before the first call, since it creates the channels. A name that finds no
 * channel is logged and otherwise ignored.
 */
#include "sound/SoundController.h"

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "ui/MyUtils.h"

namespace {

// A name without a channel plays nothing; say so once per name, so a typo in scene data is
// visible without flooding the log on every squirt.
void reportMissing(const std::string& name) {
  // An empty name means no sound was asked for, so it leaves no log line.
  if (name.empty()) return;
  engine::Runtime::get().logOnce("Sound: no channel " + name, "Sound", "no channel plays a clip named '" + name + "'");
}

}  // namespace

void SoundController::Awake() {
  // A copy that cannot claim Instance leaves before init(), so it adds no channels.
  if (!engine::claimLongLivedInstance(Instance, *this)) return;
  init();
}

void SoundController::init() {
  // Appends to the list, so channels that scene data already put there come first in a name
  // search, and a second run would double the channels. Null clips are skipped.
  auto makeChannels = [this](const std::vector<std::shared_ptr<engine::SoundClip>>& clips,
                             std::vector<engine::Ref<engine::AudioSource>>& channels) {
    for (const auto& c : clips) {
      if (!c) continue;
      auto* channel = node().addComponent<engine::AudioSource>();
      channel->setClip(c);
      channels.push_back(channel);
    }
  };
  makeChannels(clip, src);
  makeChannels(clip_music, src_music);
}

void SoundController::Play(const std::string& name, bool isloop) {
  engine::AudioSource* channel = MyUtils::GetElementAtName(src, name);
  if (!channel) return reportMissing(name);
  // Loop and volume are set anew before each start, because the channel is shared by all plays of
  // the name and still holds the settings of the last one.
  channel->setLoop(isloop);
  channel->setVolume(isMute ? 0.0f : 1.0f);
  channel->play();
}

void SoundController::Stop(const std::string& name) {
  if (engine::AudioSource* channel = MyUtils::GetElementAtName(src, name)) channel->stop();
  else reportMissing(name);
}

void SoundController::Play_music(const std::string& name, bool isloop) {
  engine::AudioSource* channel = MyUtils::GetElementAtName(src_music, name);
  if (!channel) return reportMissing(name);
  channel->setLoop(isloop);
  channel->setVolume(1.0f);
  channel->play();
}

void SoundController::Stop_music(const std::string& name) {
  if (engine::AudioSource* channel = MyUtils::GetElementAtName(src_music, name)) channel->stop();
  else reportMissing(name);
}

// A query, so unlike the play and stop calls it does not log an unknown name.
bool SoundController::isMusicPlaying(const std::string& name) const {
  const engine::AudioSource* channel = MyUtils::GetElementAtName(src_music, name);
  return channel && channel->isPlaying();
}

void SoundController::SetMute(bool mute) {
  isMute = mute;
  for (auto& channel : src)
    if (channel) channel->setMute(mute);
}

void SoundController::set_mute_music(bool mute) {
  isMuteMusic = mute;
  for (auto& channel : src_music)
    if (channel) channel->setMute(mute);
}

void SoundController::StopAllSrc() {
  for (auto& channel : src)
    if (channel && channel->isPlaying()) channel->stop();
  for (auto& channel : src_music)
    if (channel && channel->isPlaying()) channel->stop();
}

// Scene data can start effects only, and without a loop, through playBinding; music is started
// from code.
void SoundController::reflect(engine::TypeBuilder<SoundController>& t) {
  t.field("isMute", &SoundController::isMute)
      .field("isMuteMusic", &SoundController::isMuteMusic)
      .field("src", &SoundController::src)
      .field("clip", &SoundController::clip)
      .field("src_music", &SoundController::src_music)
      .field("clip_music", &SoundController::clip_music)
      .op("Play", &SoundController::playBinding)
      .op("Stop", &SoundController::stopBinding)
      .op("SetMute", &SoundController::SetMute)
      .op("set_mute_music", &SoundController::set_mute_music)
      .op("StopAllSrc", &SoundController::StopAllSrc);
}
