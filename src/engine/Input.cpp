/*
 * Collects one frame's input in two forms: the ordered list of raw pointer events, and polled
 * state for mouse, touches and keys. Pointer events are fed in before the frame and go either to
 * the mouse flags or, for fingers, through a small phase machine. Readers poll the result until
 * endFrame clears the edges and replays finger events that had to wait.
 */
#include "engine/Input.h"

#include <algorithm>

namespace engine {

namespace {

bool isFinished(Touch::Phase phase) { return phase == Touch::Phase::Ended || phase == Touch::Phase::Canceled; }

}  // namespace

void Input::pointer(const PointerInput& event) {
  events_.push_back(event);
  if (event.id == kMousePointer) {
    mousePosition_ = event.position;
    switch (event.type) {
      case PointerInput::Type::Down:
        mouseHeld_ = true;
        mouseDown_ = true;
        break;
      case PointerInput::Type::Up:
        // An Up without a held button, such as one after a Cancel, reports no release.
        if (mouseHeld_) mouseUp_ = true;
        mouseHeld_ = false;
        break;
      case PointerInput::Type::Cancel: mouseHeld_ = false; break;
      case PointerInput::Type::Move: break;
    }
    return;
  }
  applyTouch(event);
}

void Input::applyTouch(const PointerInput& event) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == event.id; });
  // A finger shows one phase per frame, so polling code sees every press and release: a
  // change on a finger that began or finished this frame waits for the next frame.
  const bool waiting =
      std::any_of(deferred_.begin(), deferred_.end(), [&](const PointerInput& e) { return e.id == event.id; });
  // Once one event of a finger waits, its later ones queue behind it to keep their order. Down,
  // Move, Up in one frame shows Began now and Ended next frame, with the move in its delta.
  if (waiting || (it != touches_.end() && (it->phase == Touch::Phase::Began || isFinished(it->phase)))) {
    deferred_.push_back(event);
    return;
  }
  switch (event.type) {
    case PointerInput::Type::Down:
      if (it == touches_.end()) {
        touches_.push_back({event.id, event.position, {}, Touch::Phase::Began});
      } else {
        // A second down without an up (a lost release): the finger starts over.
        *it = {event.id, event.position, {}, Touch::Phase::Began};
      }
      break;
    case PointerInput::Type::Move:
    case PointerInput::Type::Up:
      if (it == touches_.end()) return;
      // Several moves in one frame add up: x going 10, 13, 18 gives a delta of 8.
      it->deltaPosition = it->deltaPosition + (event.position - it->position);
      it->position = event.position;
      it->phase = event.type == PointerInput::Type::Up ? Touch::Phase::Ended : Touch::Phase::Moved;
      break;
    case PointerInput::Type::Cancel:
      if (it == touches_.end()) return;
      it->phase = Touch::Phase::Canceled;
      break;
  }
}

void Input::key(Key key, bool down) {
  const auto k = static_cast<std::size_t>(key);
  if (k < kKeys) (down ? keyDown_ : keyUp_)[k] = true;
}

bool Input::keyUp(Key key) const {
  const auto k = static_cast<std::size_t>(key);
  return k < kKeys && keyUp_[k];
}

bool Input::keyDown(Key key) const {
  const auto k = static_cast<std::size_t>(key);
  return k < kKeys && keyDown_[k];
}

void Input::consumeKey(Key key) {
  const auto k = static_cast<std::size_t>(key);
  if (k < kKeys) keyDown_[k] = keyUp_[k] = false;
}

void Input::endFrame() {
  events_.clear();
  mouseDown_ = mouseUp_ = false;
  keyDown_ = {};
  keyUp_ = {};
  typed_.clear();
  std::erase_if(touches_, [](const Touch& t) { return isFinished(t.phase); });
  for (Touch& t : touches_) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = {};
  }
  std::vector<PointerInput> carried;
  // The list must be empty before the replay, or applyTouch would find every event still waiting
  // and defer it again.
  carried.swap(deferred_);
  for (const PointerInput& e : carried) applyTouch(e);
}

}  // namespace engine
