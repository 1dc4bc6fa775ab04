#pragma once
// The engine's UI components: Canvas, Image, Text (with rich-text links), Button, CanvasGroup.
// All are registered under these names for scene data (registerEngineTypes).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflect.h"
#include "engine/Render.h"
#include "engine/Resources.h"

namespace engine {

/// Root of a screen-space UI: sizes its node to the screen divided by the scale factor and
/// scales it back, so children are laid out in reference units and land in screen pixels.
class Canvas : public Component {
 public:
  /// Expand keeps the whole reference area on screen (the smaller ratio); Shrink fills the
  /// screen with it (the larger); MatchWidthOrHeight blends the two ratios.
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
  Vec2 referenceResolution{1080, 1920};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  /// 0 matches the width, 1 the height; values between blend logarithmically.
  float matchWidthOrHeight = 0.5f;
  int sortingOrder = 0;
  /// Lays the canvas out in the screen's safe area (the screen less a shown banner), so that
  /// nothing of it lies under the banner; its scale still follows the whole screen. Off for
  /// what is drawn over everything, as the platform's own overlays are.
  bool fitSafeArea = true;

  float scaleFactor() const { return scaleFactor_; }
  /// Lays the canvas node out for a screen of `screenPixels` whose safe area is `safeArea`
  /// (pixels). Called by the runtime each frame.
  void fitScreen(Vec2 screenPixels, Rect safeArea);
  /// The same, with the whole screen safe.
  void fitScreen(Vec2 screenPixels) { fitScreen(screenPixels, {0, 0, screenPixels.x, screenPixels.y}); }
  void Awake() override;
  static void reflect(TypeBuilder<Canvas>& t);

 private:
  float scaleFactor_ = 1;
};

/// A drawable that pointer rays can hit.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
};

class Image : public Graphic {
 public:
  /// Sliced keeps a border of `sliceBorder` sprite pixels on every side at its size (one
  /// sprite pixel to one local unit) and stretches only the middle: a panel's rounded corners
  /// stay round at any size.
  enum class Type { Simple, Filled, Sliced };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Vertical;
  /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial180: 0 bottom, 1 left,
  /// 2 top, 3 right. Radial360: 0 bottom, 1 right, 2 top, 3 left. Radial90: 0 bottom-left,
  /// 1 top-left, 2 top-right, 3 bottom-right.
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  float sliceBorder = 0;  ///< sprite pixels, Sliced only

  float fillAmount() const { return fillAmount_; }
  /// Clamped to 0..1.
  void setFillAmount(float amount);
  static void reflect(TypeBuilder<Image>& t);

 private:
  float fillAmount_ = 1;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Graphic {
 public:
  Text() {
    color = {0, 0, 0, 1};
    raycastTarget = false;
  }
  std::string text;
  float fontSize = 36;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool wrap = true;
  bool bold = false;
  /// Understands <link=ID>..</link>, <#rrggbb>..</color> and <b>..</b>.
  bool richText = false;
  float lineSpacing = 1.0f;
  /// Best fit: above 0, a text that overflows its box at fontSize is drawn at the largest size
  /// down to this one at which it fits (a long word in another language); 0 keeps fontSize.
  float minFontSize = 0;
  /// A title: lines break only at blanks, also in Chinese and Japanese (TextStyle::keepWords).
  bool keepWords = false;

  /// The id of the link drawn under a screen point, or "" (rich text only). Uses the layout
  /// of the last rendered frame.
  std::string linkAt(Vec2 screenPoint) const { return linkAt(screenPoint, 0); }
  /// As above, with every link's box grown to at least `minTargetPixels` (screen pixels) each
  /// way around its centre, so that a small link is easy to hit; the nearest link wins.
  std::string linkAt(Vec2 screenPoint, float minTargetPixels) const;
  /// The cached layout for the current text, style and size (laid out on demand). Also
  /// remembers where the node puts it, for linkAt: the renderer calls this as it draws.
  std::shared_ptr<TextLayout> layout(TextRenderer& renderer, float pixelScale) const;
  TextStyle style() const;
  static void reflect(TypeBuilder<Text>& t);

 private:
  mutable std::shared_ptr<TextLayout> cache_;
  mutable std::string cacheText_;
  mutable TextStyle cacheStyle_;
  mutable Vec2 cacheBox_;
  mutable float cacheScale_ = 0;
  mutable float cacheMinFontSize_ = 0;
  // Where the last layout was put on screen (its quad in local units, and local to world).
  mutable Rect placedQuad_;
  mutable Affine2 placedToWorld_;
};

/// Stands between a click and what the click does (a parental gate). `pass` runs once, in a
/// later frame or at once, if the click is let through; it is dropped if it is turned down.
class ClickGate : public Component {
 public:
  virtual void request(std::function<void()> pass) = 0;
};

/// A click bound in scene data to an operation of a component, with at most one constant.
struct ButtonBinding {
  Ref<Node> target;
  std::string component;  ///< registered type name
  std::string method;     ///< registered operation name
  Json arg;               ///< null, or the bool/int/float/string constant
  static void reflect(TypeBuilder<ButtonBinding>& t);
};

class Button : public Component, public PointerClickHandler, public PointerDownHandler, public PointerUpHandler {
 public:
  bool interactable = true;
  std::vector<ButtonBinding> onClick;
  /// Scales the node by this while pressed, for touch feedback (1 = none).
  float pressedScale = 0.94f;
  /// When set, a click first asks this gate and happens only once the gate lets it through.
  Ref<ClickGate> gate;

  int addListener(std::function<void()> listener);
  void removeListener(int id);
  /// Removes every listener added in code; the scene data's bindings stay.
  void removeAllListeners() { listeners_.clear(); }
  /// A click: through the gate when there is one, else at once (see invoke).
  void click();
  /// Runs the bindings, then the listeners; logs bindings whose target or operation is gone.
  void invoke();

  void OnPointerClick(PointerEventData&) override;
  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override;
  static void reflect(TypeBuilder<Button>& t);

 private:
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 1;
  bool pressed_ = false;
  Vec3 restScale_{1, 1, 1};
};

class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  static void reflect(TypeBuilder<CanvasGroup>& t);
};

/// Keeps its node at a width:height ratio within the parent rect. EnvelopeParent covers the
/// parent (a background that must not be stretched on a wider or taller screen); FitInParent
/// shows all of it inside the parent.
class AspectRatioFitter : public Component {
 public:
  enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
  AspectMode aspectMode = AspectMode::None;
  float aspectRatio = 1;  ///< width / height

  /// Lays the node out now; also runs when created and every frame, so it follows a resize.
  void fit();
  void Awake() override { fit(); }
  void Update() override { fit(); }
  static void reflect(TypeBuilder<AspectRatioFitter>& t);
};

/// A sound channel: one voice of the mixer that holds one clip.
class AudioSource : public Component {
 public:
  ~AudioSource() override;
  std::shared_ptr<SoundClip> clip() const { return clip_; }
  void setClip(std::shared_ptr<SoundClip> clip);
  bool loop() const { return loop_; }
  void setLoop(bool loop);
  float volume() const { return volume_; }
  void setVolume(float volume01);  ///< clamped to 0..1
  bool mute() const { return mute_; }
  void setMute(bool mute);
  float pitch() const { return pitch_; }
  void setPitch(float pitch);
  bool playOnAwake = false;

  /// From the beginning of the clip; a playing channel starts over. No clip: nothing.
  void play();
  void stop();
  bool isPlaying() const;

  void Awake() override;
  static void reflect(TypeBuilder<AudioSource>& t);

 private:
  VoiceId voice();
  /// The mixer, once this channel has a voice; nullptr before that.
  AudioMixer* voiceMixer() const;
  VoiceId voice_ = 0;
  std::shared_ptr<SoundClip> clip_;
  bool loop_ = false, mute_ = false;
  float volume_ = 1, pitch_ = 1;
};

/// Registers Canvas, Image, Text, Button, CanvasGroup, AspectRatioFitter, AudioSource and
/// SpriteRenderer.
void registerEngineTypes(TypeRegistry& registry);

}  // namespace engine

template <>
struct engine::EnumNames<engine::Canvas::ScreenMatchMode> {
  static constexpr const char* names[] = {"MatchWidthOrHeight", "Expand", "Shrink"};
};
template <>
struct engine::EnumNames<engine::AspectRatioFitter::AspectMode> {
  static constexpr const char* names[] = {"None", "WidthControlsHeight", "HeightControlsWidth", "FitInParent",
                                          "EnvelopeParent"};
};
template <>
struct engine::EnumNames<engine::Image::Type> {
  static constexpr const char* names[] = {"Simple", "Filled", "Sliced"};
};
template <>
struct engine::EnumNames<engine::Image::FillMethod> {
  static constexpr const char* names[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
};
template <>
struct engine::EnumNames<engine::TextAnchor> {
  static constexpr const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                          "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
};
