/*
 * When the scene starts, brings the clip in line with the stored switch: stopped, started as a
 * loop, or left playing.
 */
#include "game/SceneMusic.h"

#include "game/Manager.h"
#include "sound/SoundController.h"

void SceneMusic::Start() {
  SoundController* sound = SoundController::Instance.get();
  if (!sound) return;
  if (Manager::storedMusic() == "stop") sound->Stop_music(music);
  else if (!sound->isMusicPlaying(music)) sound->Play_music(music, true);
}

void SceneMusic::reflect(engine::TypeBuilder<SceneMusic>& t) { t.field("music", &SceneMusic::music); }
