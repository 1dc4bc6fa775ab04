#pragma once
// Input for one frame: the pointer events the platform (or a replay) delivered, in order,
// plus the polling view (touches, mouse buttons, keys) that some components read.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

/// Back: the phone's Back key (Escape on a keyboard). Backspace: a keyboard's. Count: how
/// many there are (no key).
enum class Key { Back, Backspace, Count };

/// One raw pointer event. Touch fingers have ids 0, 1, ...; the mouse is kMousePointer.
/// Positions in screen pixels, origin bottom-left.
struct PointerInput {
  enum class Type { Down, Move, Up, Cancel };
  Type type = Type::Down;
  int id = 0;
  Vec2 position;
};
inline constexpr int kMousePointer = -1;

struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Canceled };
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  Phase phase = Phase::Began;
};

class Input {
 public:
  // --- fed by the platform / replay, before the frame runs -------------------------------
  void pointer(const PointerInput& event);
  /// What covers the game takes Back through BackKeyHandler (engine/Component.h), not here.
  void key(Key key, bool down);
  /// Text typed on a keyboard, UTF-8, as its layout and input method made it (digits of a
  /// number pad included).
  void text(std::string_view utf8) { typed_ += utf8; }
  /// Clears this frame's events and edge flags; called by the runtime at the end of a frame.
  void endFrame();

  // --- read during the frame -----------------------------------------------------------
  const std::vector<PointerInput>& pointerEvents() const { return events_; }
  /// Touches (not the mouse) known this frame, with their phases.
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int index) const { return touches_.at(index); }
  bool mouseButton() const { return mouseHeld_; }
  bool mouseButtonDown() const { return mouseDown_; }
  bool mouseButtonUp() const { return mouseUp_; }
  Vec2 mousePosition() const { return mousePosition_; }
  /// Released during this frame (and not taken by a BackKeyHandler in front of the game).
  bool keyUp(Key key) const;
  bool keyDown(Key key) const;
  /// What was typed during this frame, in order; "" when nothing was.
  const std::string& typedText() const { return typed_; }

 private:
  friend class EventSystem;
  /// Takes this frame's press and release of `key`: later readers in the frame see neither.
  void consumeKey(Key key);
  void applyTouch(const PointerInput& event);

  std::vector<PointerInput> events_;
  std::vector<PointerInput> deferred_;  // finger changes held over to the next frame
  std::vector<Touch> touches_;
  bool mouseHeld_ = false, mouseDown_ = false, mouseUp_ = false;
  Vec2 mousePosition_;
  static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
  std::array<bool, kKeys> keyDown_{}, keyUp_{};  // by Key, this frame
  std::string typed_;
};

}  // namespace engine
