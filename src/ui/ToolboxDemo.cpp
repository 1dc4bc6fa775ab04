/*
 * Each frame polls Back, refits the world node to the screen and rewrites the two read-outs; Play
 * and Loop are called by name from outside that cycle. The swipe text draws on the static fields
 * of SwipeManager and the sound text on SoundManager::instance, so no reference to either is held
 * here. A missing text, world or manager just switches its part off.
 */
#include "ui/ToolboxDemo.h"

#include <cmath>
#include <cstdio>

#include "engine/Format.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "sound/SoundManager.h"

namespace {

const char* directionName(Swipe s) {
  switch (s) {
    case Swipe::Up: return "up";
    case Swipe::Down: return "down";
    case Swipe::Left: return "left";
    case Swipe::Right: return "right";
    case Swipe::None: break;
  }
  return "none";
}

}  // namespace

void ToolboxDemo::Update() {
  engine::Runtime& rt = engine::Runtime::get();
  if (rt.input().keyUp(engine::Key::Back)) rt.system().quit();
  if (world) {
    const engine::Vec2 screen = rt.screenSize();
    // A 1080 x 1920 screen gives 1080 / 540 = 2. It is worked out afresh every frame, so a turned
    // screen is followed; depth scale and z position are kept.
    const float scale = std::fmin(screen.x, screen.y) / 540.0f;
    const engine::Vec3 k = world->localScale();
    world->setLocalScale({scale, scale, k.z});
    world->setLocalPosition({screen.x * 0.5f, 0, world->localPosition().z});
  }
  showSwipe();
  showSounds();
}

void ToolboxDemo::showSwipe() {
  if (!swipeText) return;
  // With the mouse a direction holds one frame only: the read-out keeps the last one.
  if (SwipeManager::swipeDirection == Swipe::None && lastSwipe_ == Swipe::None) return;
  // A stroke that was too short leaves the earlier direction on show, while length and speed are
  // read live from the shared fields.
  if (SwipeManager::swipeDirection != Swipe::None) lastSwipe_ = SwipeManager::swipeDirection;
  char line[128];
  std::snprintf(line, sizeof line, "Swipe %s: %s px, speed %s", directionName(lastSwipe_),
                engine::formatGeneral(std::round(SwipeManager::swipeLength), 7).c_str(),
                engine::formatGeneral(SwipeManager::swipeSpeed, 3).c_str());
  swipeText->text = line;
}

void ToolboxDemo::showSounds() {
  if (!soundText) return;
  const SoundManager* manager = SoundManager::instance.get();
  if (!manager) return;
  std::string line = "Pitch " + engine::formatGeneral(manager->pitch, 3) + (manager->isMute ? ", muted" : "");
  for (const auto& channel : manager->sounds) {
    // Empty entries in the list are skipped.
    if (!channel) continue;
    line += "   " + channel->node().name();
    if (channel->isPlaying()) line += channel->loop() ? " (looping)" : " (playing)";
  }
  soundText->text = line;
}

void ToolboxDemo::Play(std::string name) {
  if (SoundManager* manager = SoundManager::instance.get()) manager->Play(name, false, true);
}

void ToolboxDemo::Loop(std::string name) {
  SoundManager* manager = SoundManager::instance.get();
  if (!manager) return;
  // The toggle goes by IsPlaying alone and keeps no state of its own, so a sound that ended or was
  // stopped elsewhere starts again on the next press.
  if (manager->IsPlaying(name)) manager->Stop(name);
  else manager->Play(name, true, false);
}

void ToolboxDemo::reflect(engine::TypeBuilder<ToolboxDemo>& t) {
  t.field("swipeText", &ToolboxDemo::swipeText)
      .field("soundText", &ToolboxDemo::soundText)
      .field("world", &ToolboxDemo::world)
      .op("Play", &ToolboxDemo::Play)
      .op("Loop", &ToolboxDemo::Loop);
}
