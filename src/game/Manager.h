#pragma once
// The milking game on the game screen: the clock, the bucket and its icon, squirts, splashes,
// the animal set-up and the sound and music switches. A singleton of the game scene.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Task.h"
#include "engine/Ui.h"
#include "game/Animals.h"
#include "game/Enums.h"
#include "game/GOStack.h"

enum class music_status : std::int32_t { stop = 0, loop_play = 1 };

class Manager : public engine::Component {
 public:
  // Game-loop constants, single precision as the levels are compared in it.
  static constexpr float iconStep = 0.012f;
  static constexpr float bucketStep = 0.02f;
  static constexpr float fillTweenSeconds = 0.2f;
  static constexpr float fullLevel = 0.88f;
  static constexpr float splashWidthFactor = 0.083f;
  static constexpr float splashHeightFactor = 0.078f;
  static constexpr float splashFallSeconds = 0.5f;
  static constexpr float splashFallTargetY = 0.0f;
  static constexpr float hideDelaySeconds = 0.5f;
  static constexpr int poolSize = 10;

  bool mainScreen = true;
  float timer = 0;
  std::string time;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::Node> milkSplash;
  engine::Ref<engine::Node> milkSplashAll;
  engine::Ref<engine::Node> butcketIconFull;
  engine::Ref<engine::Node> bucketFull;
  engine::Ref<engine::Node> soundIcon;
  std::shared_ptr<engine::Sprite> soundOn;
  std::shared_ptr<engine::Sprite> soundOff;
  std::optional<GOStack> splashStack;
  std::vector<engine::Ref<engine::Node>> milks;
  engine::Ref<engine::Node> bucket_;
  engine::Ref<engine::Node> bg_;
  engine::Ref<engine::Node> splash_;
  engine::Ref<engine::Node> upPanel_;
  engine::Ref<engine::Node> share_;
  static inline engine::Ref<Manager> instance;
  engine::Ref<engine::Text> mytime;
  engine::Ref<engine::Image> backgroundImage;
  engine::Ref<engine::Node> game_menu;
  float score = 0;
  engine::Ref<engine::Image> music_image;
  std::shared_ptr<engine::Sprite> s_stop;
  std::shared_ptr<engine::Sprite> s_play_loop;
  /// Raised by every squirt, after its sound starts: the animal, the hint and others react.
  engine::Event squirted;

  static Manager* GetInstance() { return instance.get(); }

  void Awake() override;
  void Start() override;
  void Update() override;

  void ShowScreen(Enums::ScreenState currentScreen);
  void AddScore(engine::Vec3 position);
  void PlayClick();

  // Animal set-up.
  int choose() const;
  /// The chosen animal's catalogue entry; an empty entry when there is none to read.
  const animalCall& getCall() const;
  void setUpthisElement();
  void SetChoose();

  // Sound and music switches.
  void CheckSound(bool isStart);
  void mute_music(bool isStart);
  /// The stored music switch: "stop", "loop_play", or "" when there is none (music on); a
  /// stored value that is neither is logged and counts as none.
  static std::string storedMusic();

  /// The clock text for `seconds` of play: minutes and seconds, hours dropped ("01:23").
  static std::string formatClock(float seconds);

  static void reflect(engine::TypeBuilder<Manager>& t);

 private:
  engine::Task HideMilk();
};

template <>
struct engine::EnumNames<music_status> {
  static constexpr const char* names[] = {"stop", "loop_play"};
};
