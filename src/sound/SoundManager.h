#pragma once
// A self-loading sound player: the first play of a name loads "Sounds/" + name from the
// resources and makes a channel for it on a node of its own (named prefix + name, at the top
// of the current scene); later plays reuse that channel. A channel answers to every name
// that its node's name contains after the prefix, so "pop" reaches the channel of "pop2".
// The most recently created manager is `instance`.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Ui.h"

class SoundManager : public engine::Component {
 public:
  static inline engine::Ref<SoundManager> instance;

  float pitch = 1.0f;
  std::string prefix = "s_";
  bool isMute = false;
  /// In the order of their first play. A channel whose node has gone (a scene change with
  /// the manager kept) is skipped, and dropped at the next Play.
  std::vector<engine::Ref<engine::AudioSource>> sounds;

  void Awake() override;

  /// A `loop` of false leaves a channel's loop flag as it was. A playing channel starts over
  /// only with `restartIfPlaying`; either way it takes the current volume and pitch.
  void Play(const std::string& name, bool loop, bool restartIfPlaying);
  /// Loads nothing.
  bool IsPlaying(const std::string& name) const;
  void Stop(const std::string& name);
  void StopAll();
  void SetPitch(float value);
  /// Reaches only the channels that exist now; a channel made later starts at volume 0
  /// while `isMute` holds.
  void SetMute(bool mute);

  static void reflect(engine::TypeBuilder<SoundManager>& t);

 private:
  bool matches(const engine::AudioSource& channel, const std::string& name) const;
  engine::AudioSource* makeChannel(const std::string& name);
};
