/*
 * Runs a round of milking in the game scene. Start applies the stored sound and music switches,
 * puts the chosen animal's nodes in drawing order, builds the splash pool and enters the game
 * screen through MainController, which calls back into ShowScreen here. Each AddScore then raises
 * the fill, plays a squirt, shows a pooled splash and starts a HideMilk task. A squirt that finds
 * the bucket already full also opens the share menu, and that sets mainScreen and so stops the
 * clock.
 */
#include "game/Manager.h"

#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "localisation/Localization.h"
#include "sound/SoundController.h"
#include "ui/MyUtils.h"

namespace {

// Changing either key loses the player's stored choice and brings back the defaults, sound on and
// music playing. The first key holds an integer, the second a string.
const char* const kSoundKey = "sound";
const char* const kMusicKey = "music_status_key_this";

// Faults of the scene data met on every squirt: each is said once.
void reportOnce(const std::string& message) {
  engine::Runtime::get().logOnce("Manager: " + message, "Manager", message);
}

// Gives null when the node is empty or has no image, so callers must test the result; field serves
// only the message.
engine::Image* imageOf(const engine::Ref<engine::Node>& node, const char* field) {
  engine::Node* n = node.get();
  engine::Image* image = n ? n->getComponent<engine::Image>() : nullptr;
  if (!image) reportOnce(std::string("field '") + field + "' holds no node with an image");
  return image;
}

SoundController* sound() {
  SoundController* controller = SoundController::Instance.get();
  if (!controller) reportOnce("no SoundController has claimed its instance; nothing plays");
  return controller;
}

MainController* mainController() {
  MainController* controller = MainController::GetInstance();
  if (!controller) reportOnce("no MainController in the game scene");
  return controller;
}

void setSprite(engine::Image* image, const std::shared_ptr<engine::Sprite>& sprite) {
  if (image) image->sprite = sprite;
}

}  // namespace

void Manager::Awake() {
  if (!instance) instance = this;
}

void Manager::Start() {
  // The stored mute is applied before SetChoose plays the animal's start track. The pool is
  // likewise built before SetChoose, whose switch to the game screen resets it.
  CheckSound(true);
  mute_music(true);
  setUpthisElement();
  splashStack.emplace(milkSplashAll.get(), milkSplash.get(), poolSize);
  SetChoose();
}

void Manager::Update() {
  // While this is set, time keeps its last value, which the share text reads.
  if (mainScreen) return;
  timer += engine::Runtime::get().deltaTime();
  time = formatClock(timer);
  if (timeText) timeText->text = time;
}

std::string Manager::formatClock(float seconds) {
  // Whole milliseconds, a half rounding up; then minutes and seconds of the span.
  const long long ms = static_cast<long long>(std::floor(static_cast<double>(seconds) * 1000.0 + 0.5));
  // For example, 75.5 seconds are 75500 ms and give 01:15, and 59.9996 round up to 60000 ms and
  // give 01:00. Whole hours drop out, so 3600 seconds show 00:00.
  const long long minutes = (ms / 60000) % 60;
  const long long secs = (ms / 1000) % 60;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, secs);
  return text;
}

void Manager::ShowScreen(Enums::ScreenState currentScreen) {
  if (currentScreen == Enums::ScreenState::ShareMenu) {
    mainScreen = true;
  } else if (currentScreen == Enums::ScreenState::GameScreen) {
    // Ends the HideMilk tasks still waiting from the last round; the pool's Reset below hides
    // their splashes instead.
    stopAllTasks();
    if (auto* icon = imageOf(butcketIconFull, "butcketIconFull")) icon->setFillAmount(0);
    if (auto* bucket = imageOf(bucketFull, "bucketFull")) bucket->setFillAmount(0);
    score = 0;
    timer = 0;
    if (timeText) timeText->text = "00:00";
    if (splashStack) splashStack->Reset();
    mainScreen = false;
  }
}

void Manager::AddScore(engine::Vec3 position) {
  auto& runtime = engine::Runtime::get();
  auto& tweens = runtime.tweens();

  if (auto* icon = imageOf(butcketIconFull, "butcketIconFull")) {
    // The old tween is ended before the fill is read, so the new target builds on the level it
    // leaves and two tweens do not drive one image.
    tweens.kill(*icon, true);
    tweens.fillAmount(*icon, icon->fillAmount() + iconStep, fillTweenSeconds);
  }
  engine::Image* bucket = imageOf(bucketFull, "bucketFull");
  if (bucket) {
    tweens.kill(*bucket, true);
    tweens.fillAmount(*bucket, bucket->fillAmount() + bucketStep, fillTweenSeconds);
  }

  // The tween just started has not moved the fill yet: this is the level before this squirt.
  if (bucket && bucket->fillAmount() >= fullLevel) {
    // Written before the share menu is asked for, so the text is in place when the card is
    // captured at the end of the frame.
    if (mytime) mytime->text = Localization::inst.GetString("mytime") + time;
    if (auto* controller = mainController()) controller->ShowScreen(Enums::ScreenState::ShareMenu);
  }

  const std::string name = MyUtils::RandomElement(getCall().DilinkList);
  if (auto* controller = sound()) controller->Play(name, false);
  // Raised before the splash is looked for, so listeners hear of the squirt even when there is no
  // splash to show.
  squirted.raise();

  engine::Node* splash = splashStack ? splashStack->Get() : nullptr;
  if (!splash) {
    reportOnce("no milk splash to show (is milkSplash set?)");
    return;
  }
  milks.push_back(splash);
  const engine::Vec2 screen = runtime.screenSize();
  // a is the shorter side and b the longer, so 1080 by 1920 and 1920 by 1080 give a splash of the
  // same size.
  const float a = screen.x < screen.y ? screen.x : screen.y;
  const float b = screen.x < screen.y ? screen.y : screen.x;
  splash->setSize({a * splashWidthFactor, b * splashHeightFactor});
  splash->setActive(true);
  splash->setWorldPosition(position);
  tweens.moveY(*splash, splashFallTargetY, splashFallSeconds);
  // One task for each splash shown, so every splash has a hide to match it.
  startTask(HideMilk());
}

engine::Task Manager::HideMilk() {
  co_await engine::seconds(hideDelaySeconds);
  // One entry per squirt: a long game walks a few thousand entries, once per squirt.
  for (auto& ref : milks) {
    engine::Node* splash = ref.get();
    if (!splash || !splash->activeSelf()) continue;
    // The fall must end before the clone goes back to the pool, or the old tween could move it
    // after its next use begins.
    engine::Runtime::get().tweens().kill(*splash, false);
    splash->setActive(false);
    // One hide per task. It takes the first listed splash still shown, which need not be the one
    // whose squirt started this task, because the pool reuses clones and milks can list one
    // several times.
    break;
  }
}

void Manager::PlayClick() {
  if (auto* controller = sound()) controller->Play("click", false);
}

// --- animal set-up ----------------------------------------------------------------------

int Manager::choose() const { return GlobalStats::GlobalObserver::numeric_value; }

// Returns a reference into the catalogue, or to a static empty record that lives for the whole
// run, so callers need no null test but must cope with empty lists and no background.
const animalCall& Manager::getCall() const {
  static const animalCall none;
  Animals* catalogue = Animals::Instance.get();
  if (!catalogue || catalogue->This_List.empty()) {
    reportOnce("the animal catalogue is missing or empty");
    return none;
  }
  const auto& list = catalogue->This_List;
  const int number = GlobalStats::GlobalObserver::numeric_value;
  // Numbers count from 1: in a list of eight, 3 picks index 2, while 0, the value before any
  // choice, and 9 fall through to the first animal.
  if (number >= 1 && number <= static_cast<int>(list.size())) return list[static_cast<std::size_t>(number - 1)];
  // Only a direct start can give such a number; show the first animal rather than none.
  reportOnce("animal number " + std::to_string(number) + " is outside the catalogue (1.." +
             std::to_string(list.size()) + "); showing animal 1");
  return list.front();
}

// Builds the sibling order from back to front. With two nodes behind the bucket and one over it,
// the background is 0, the rear clones 1 and 2, the bucket 3, the splashes 4, the front clone 5,
// the top panel 6 and the share node 7.
void Manager::setUpthisElement() {
  MainController* controller = mainController();
  engine::Node* gameMenu = controller ? controller->gameMenu.get() : nullptr;
  if (!gameMenu) {
    engine::log::write("Manager", "MainController has no gameMenu; the animal is not shown");
    return;
  }
  auto place = [](const engine::Ref<engine::Node>& node, int index) {
    if (node) node->setSiblingIndex(index);
  };
  auto cloneInto = [gameMenu](const callObj& entry, int index) -> bool {
    engine::Node* tmpl = entry.obj.get();
    if (!tmpl) {
      engine::log::write("Manager", "an animal entry has no node to clone");
      return false;
    }
    engine::Node* clone = gameMenu->addChild(tmpl->clone(), false);
    clone->setSiblingIndex(index);
    clone->setActive(true);
    return true;
  };

  place(bg_, 0);
  int k = bg_ ? bg_->siblingIndex() : 0;
  int lower = 0;
  for (const auto& entry : getCall().AnimalObjects) {
    if (!entry.peredBucket) continue;
    // The index moves on only when a clone was made, so an entry without a node leaves no gap.
    if (cloneInto(entry, k + 1)) {
      ++k;
      ++lower;
    }
  }
  place(bucket_, lower + 1);
  place(splash_, lower + 2);
  k = lower + 3;
  int upper = 0;
  for (const auto& entry : getCall().AnimalObjects) {
    if (entry.peredBucket) continue;
    if (cloneInto(entry, k)) {
      ++k;
      ++upper;
    }
  }
  place(upPanel_, lower + upper + 3);
  place(share_, lower + upper + 4);
}

// Starts the round anew, since the game screen resets fill, score and clock. The animal's clones
// are not touched; setUpthisElement places those.
void Manager::SetChoose() {
  const animalCall& call = getCall();
  if (backgroundImage) backgroundImage->sprite = call.bg;
  if (auto* controller = sound()) controller->Play(call.startTrack, false);
  if (auto* controller = mainController()) controller->ShowScreen(Enums::ScreenState::GameScreen);
}

// --- sound and music switches -----------------------------------------------------------

void Manager::CheckSound(bool isStart) {
  auto& prefs = engine::Runtime::get().prefs();
  engine::Image* icon = soundIcon ? soundIcon->getComponent<engine::Image>() : nullptr;
  SoundController* controller = sound();
  // 1 means muted; 0, or nothing stored, means sound on.
  const int v = prefs.getInt(kSoundKey, 0);
  if (isStart) {
    setSprite(icon, v != 0 ? soundOff : soundOn);
    if (controller) controller->SetMute(v != 0);
    return;
  }
  // A press turns the stored value over: 0 mutes and stores 1, 1 unmutes and stores 0.
  const bool mute = v == 0;
  prefs.setInt(kSoundKey, mute ? 1 : 0);
  if (controller) controller->SetMute(mute);
  setSprite(icon, mute ? soundOff : soundOn);
}

std::string Manager::storedMusic() {
  auto& prefs = engine::Runtime::get().prefs();
  std::string stored = prefs.hasKey(kMusicKey) ? prefs.getString(kMusicKey) : std::string();
  if (!stored.empty() && stored != "stop" && stored != "loop_play") {
    // The game writes only the two names; anything else counts as never stored.
    engine::log::write("Manager", "preference '" + std::string(kMusicKey) + "' holds '" + stored +
                                      "', not stop or loop_play; using the default");
    stored.clear();
  }
  return stored;
}

// With isStart true the stored state is applied; otherwise it is reversed. Both paths write the
// preference again, so after Start it holds one of the two names.
void Manager::mute_music(bool isStart) {
  auto& prefs = engine::Runtime::get().prefs();
  engine::Image* icon = music_image.get();
  SoundController* controller = sound();
  auto play = [&] {
    if (controller) controller->Play_music("music", true);
    prefs.setString(kMusicKey, "loop_play");
    setSprite(icon, s_play_loop);
  };
  auto stop = [&] {
    if (controller) controller->Stop_music("music");
    prefs.setString(kMusicKey, "stop");
    setSprite(icon, s_stop);
  };

  std::string stored = storedMusic();
  if (isStart) {
    if (stored.empty() || stored == "loop_play") play();
    else stop();
    return;
  }
  // On a press, nothing stored counts as stopped, so the press starts the music.
  if (stored.empty()) stored = "stop";
  if (stored == "stop") play();
  else stop();
}

// CheckSound and mute_music are offered by name with their isStart argument; a switch has to pass
// false to toggle.
void Manager::reflect(engine::TypeBuilder<Manager>& t) {
  t.field("mainScreen", &Manager::mainScreen)
      .field("timer", &Manager::timer)
      .field("time", &Manager::time)
      .field("timeText", &Manager::timeText)
      .field("milkSplash", &Manager::milkSplash)
      .field("milkSplashAll", &Manager::milkSplashAll)
      .field("butcketIconFull", &Manager::butcketIconFull)
      .field("bucketFull", &Manager::bucketFull)
      .field("soundIcon", &Manager::soundIcon)
      .field("soundOn", &Manager::soundOn)
      .field("soundOff", &Manager::soundOff)
      .field("bucket_", &Manager::bucket_)
      .field("bg_", &Manager::bg_)
      .field("splash_", &Manager::splash_)
      .field("upPanel_", &Manager::upPanel_)
      .field("share_", &Manager::share_)
      .field("mytime", &Manager::mytime)
      .field("backgroundImage", &Manager::backgroundImage)
      .field("game_menu", &Manager::game_menu)
      .field("score", &Manager::score)
      .field("music_image", &Manager::music_image)
      .field("s_stop", &Manager::s_stop)
      .field("s_play_loop", &Manager::s_play_loop)
      .op("CheckSound", &Manager::CheckSound)
      .op("mute_music", &Manager::mute_music)
      .op("PlayClick", &Manager::PlayClick)
      .op("SetChoose", &Manager::SetChoose);
}
