#pragma once
// The game's one player of effects and music: one channel per clip, found by the clip's name.
// The first controller created claims Instance (before any Start of its scene, so every
// caller finds it) and survives scene changes; a later copy destroys its own node.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Ui.h"

class SoundController : public engine::Component {
 public:
  static inline engine::Ref<SoundController> Instance;

  bool isMute = false;
  bool isMuteMusic = false;
  std::vector<engine::Ref<engine::AudioSource>> src;
  std::vector<std::shared_ptr<engine::SoundClip>> clip;
  std::vector<engine::Ref<engine::AudioSource>> src_music;
  std::vector<std::shared_ptr<engine::SoundClip>> clip_music;

  void Awake() override;

  void Play(const std::string& name, bool isloop);
  void Stop(const std::string& name);
  void Play_music(const std::string& name, bool isloop);
  void Stop_music(const std::string& name);
  /// Whether the music channel of that name is playing (false for a name without one).
  bool isMusicPlaying(const std::string& name) const;
  void SetMute(bool mute);
  void set_mute_music(bool mute);
  void StopAllSrc();

  static void reflect(engine::TypeBuilder<SoundController>& t);

 private:
  void init();
  // Scene-data bindings pass strings by value.
  void playBinding(std::string name) { Play(name, false); }
  void stopBinding(std::string name) { Stop(name); }
};
