/*
 * Exercises per-frame input in two layers: first by feeding pointer and key events straight into
 * an Input, then by queueing SDL events and letting the headless platform translate them. The
 * direct tests play frames by hand: events go in, the state is read, and endFrame() moves on to
 * the next frame. The SDL tests open a platform, attach a runtime to it and read the runtime's
 * Input after a poll, so pointer ids, coordinates and the dropping of duplicates are covered too.
 * Polling does not end a frame, so a test that needs a second one calls endFrame() itself.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

using engine::Input;
using engine::PointerInput;
using engine::Touch;
using engine::Vec2;
using Type = PointerInput::Type;

PointerInput finger(Type type, int id, float x, float y) { return {type, id, {x, y}}; }
// A mouse event has the same shape as a finger's and differs only in its reserved id, which is how
// Input keeps it out of the touches.
PointerInput mouse(Type type, float x, float y) { return {type, engine::kMousePointer, {x, y}}; }

TEST(Input, FingerGoesThroughEachPhaseOncePerFrame) {
  Input input;
  input.pointer(finger(Type::Down, 0, 10, 10));
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Began);
  input.endFrame();

  // With no new event, ending the frame is what turns Began into Stationary.
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Stationary);
  input.pointer(finger(Type::Move, 0, 15, 12));
  input.pointer(finger(Type::Move, 0, 20, 30));
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Moved);
  EXPECT_EQ(input.touch(0).position, (Vec2{20, 30}));
  // The delta runs from where the last frame left the finger, (10, 10), to the newest position,
  // (20, 30). It is not the last step alone, which would be (5, 18).
  EXPECT_EQ(input.touch(0).deltaPosition, (Vec2{10, 20}));
  input.endFrame();

  // The finger is still down, but its delta belongs to the frame that has ended.
  EXPECT_EQ(input.touch(0).deltaPosition, (Vec2{0, 0}));
  input.pointer(finger(Type::Up, 0, 25, 30));
  // A lifted finger stays in the list with its last position until endFrame(), so game code gets
  // one frame to see the release.
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Ended);
  EXPECT_EQ(input.touch(0).position, (Vec2{25, 30}));
  input.endFrame();
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_TRUE(input.pointerEvents().empty());
}

TEST(Input, TapWithinOneFrameShowsBeganThenEndedNextFrame) {
  Input input;
  input.pointer(finger(Type::Down, 0, 100, 100));
  input.pointer(finger(Type::Move, 0, 100, 200));
  input.pointer(finger(Type::Up, 0, 100, 300));
  // The dispatcher still sees the whole gesture in this frame.
  EXPECT_EQ(input.pointerEvents().size(), 3u);
  // The release is held back, because one touch can show only one phase a frame. Until endFrame()
  // it stays at the press position, (100, 100), and the later move to y = 200 does not show.
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Began);
  EXPECT_EQ(input.touch(0).position, (Vec2{100, 100}));
  input.endFrame();

  EXPECT_TRUE(input.pointerEvents().empty());
  ASSERT_EQ(input.touchCount(), 1);
  // The held-back release appears now, at y = 300 where the finger left, although no event arrived
  // in this frame.
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Ended);
  EXPECT_EQ(input.touch(0).position, (Vec2{100, 300}));
  input.endFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(Input, FingerLiftedAndPressedAgainInOneFrameIsTwoTouches) {
  Input input;
  input.pointer(finger(Type::Down, 0, 1, 1));
  input.endFrame();
  input.pointer(finger(Type::Up, 0, 2, 2));
  // The new press has the same finger id as the touch that is ending, so it has to wait: this
  // frame shows the old touch as Ended, the next one the new touch as Began at (50, 50).
  input.pointer(finger(Type::Down, 0, 50, 50));
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Ended);
  input.endFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Began);
  EXPECT_EQ(input.touch(0).position, (Vec2{50, 50}));
}

TEST(Input, CanceledFingerEndsWithoutRelease) {
  Input input;
  input.pointer(finger(Type::Down, 3, 1, 1));
  input.endFrame();
  input.pointer(finger(Type::Cancel, 3, 1, 1));
  EXPECT_EQ(input.touch(0).phase, Touch::Phase::Canceled);
  // touch() takes an index into the current touches and not a finger id: finger 3 is alone, so it
  // is touch 0.
  EXPECT_EQ(input.touch(0).fingerId, 3);
  input.endFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(Input, MouseEdgesLastOneFrameAndMouseIsNoTouch) {
  Input input;
  input.pointer(mouse(Type::Down, 5, 6));
  input.pointer(mouse(Type::Up, 7, 8));
  // Both edges are kept when press and release share a frame, while the held state already says
  // released. A click this short is therefore visible only through the edges.
  EXPECT_TRUE(input.mouseButtonDown());
  EXPECT_TRUE(input.mouseButtonUp());
  EXPECT_FALSE(input.mouseButton());
  EXPECT_EQ(input.mousePosition(), (Vec2{7, 8}));
  EXPECT_EQ(input.touchCount(), 0);
  input.endFrame();
  EXPECT_FALSE(input.mouseButtonDown());
  EXPECT_FALSE(input.mouseButtonUp());

  input.pointer(mouse(Type::Down, 1, 1));
  input.endFrame();
  // The held state outlasts the frame of the press, the edge does not.
  EXPECT_TRUE(input.mouseButton());
  EXPECT_FALSE(input.mouseButtonDown());
}

TEST(Input, BackKeyReleaseIsSeenInItsFrameOnly) {
  Input input;
  input.key(engine::Key::Back, true);
  EXPECT_TRUE(input.keyDown(engine::Key::Back));
  EXPECT_FALSE(input.keyUp(engine::Key::Back));
  // The press has to be over before the release comes, so that each edge is looked at in a frame
  // of its own.
  input.endFrame();
  input.key(engine::Key::Back, false);
  EXPECT_TRUE(input.keyUp(engine::Key::Back));
  input.endFrame();
  EXPECT_FALSE(input.keyUp(engine::Key::Back));
}

// --- SDL events through the headless platform -------------------------------------------

class SdlInput : public testing::Test {
 protected:
  // Chosen so that the fractions in the touch tests give whole pixels: 0.25 of 400 is 100, 0.75 of
  // 800 is 600.
  static constexpr int kWidth = 400, kHeight = 800;

  // The order matters: the services exist once the platform is open, the runtime is built from
  // them, and only then can it be attached. A failed open is a fatal failure, so the test body is
  // not run.
  void SetUp() override {
    // One folder per test: ctest runs the tests of this file side by side.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    dataDir_ = std::filesystem::path(testing::TempDir()) /
               ("moolark-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    platform::PlatformOptions options;
    options.headless = true;
    options.width = kWidth;
    options.height = kHeight;
    options.assetDir = MOOLARK_ASSET_DIR;
    options.dataDir = dataDir_.string();
    std::string error;
    ASSERT_TRUE(platform_.open(options, &error)) << error;
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    runtime_ = std::make_unique<engine::Runtime>(config, platform_.services());
    platform_.attach(*runtime_);
  }
  // Takes things down in reverse: the runtime uses the platform's services and goes first, and the
  // folder is removed once both are finished with it.
  void TearDown() override {
    runtime_.reset();
    platform_.close();
    std::filesystem::remove_all(dataDir_);
  }

  // SDL copies the event into its queue, so a local is enough. A failed assertion returns from
  // this helper only; the calling test goes on.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // `which` names the mouse. SDL_TOUCH_MOUSEID in its place marks an event that SDL made up from a
  // touch.
  static void pushMouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  // SDL gives finger positions as fractions of the window, 0 to 1, with y running down from the
  // top.
  static void pushFinger(Uint32 type, SDL_TouchID touch, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
  // Hands out the frame's own event list, which endFrame() empties, so read it before ending the
  // frame. The poll must return true, as false means the program should quit.
  const std::vector<PointerInput>& poll() {
    EXPECT_TRUE(platform_.pollEvents(*runtime_));
    return runtime_->input().pointerEvents();
  }

  std::filesystem::path dataDir_;
  // Declared before the runtime and so destroyed after it, since the runtime holds this platform's
  // services.
  platform::SdlPlatform platform_;
  std::unique_ptr<engine::Runtime> runtime_;
};

TEST_F(SdlInput, ScreenSizeIsTheRendererOutput) { EXPECT_EQ(runtime_->screenSize(), (Vec2{kWidth, kHeight})); }

TEST_F(SdlInput, TouchAndItsMouseCopyPressOnce) {
  pushFinger(SDL_FINGERDOWN, 7, 1234, 0.25f, 0.75f);
  // The same press as SDL repeats it for programs that know only the mouse: (100, 600) is (0.25,
  // 0.75) of the window. Counting it as well would press twice.
  pushMouse(SDL_MOUSEBUTTONDOWN, 100, 600, SDL_TOUCH_MOUSEID);
  const auto& events = poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::Down);
  // SDL's id 1234 becomes the first free small id.
  EXPECT_EQ(events[0].id, 0);
  // Normalised from the top-left to pixels from the bottom-left.
  EXPECT_EQ(events[0].position, (Vec2{100, 200}));
}

TEST_F(SdlInput, MouseAndItsTouchCopyPressOnce) {
  pushMouse(SDL_MOUSEBUTTONDOWN, 10, 0);
  // The reverse copy: a touch made up from the mouse, known by SDL_MOUSE_TOUCHID. The true mouse
  // event is the one that is kept.
  pushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 10.0f / kWidth, 0);
  const auto& events = poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, engine::kMousePointer);
  // The window's top row is the highest row of a bottom-up screen.
  EXPECT_EQ(events[0].position, (Vec2{10, kHeight - 1}));
  EXPECT_TRUE(runtime_->input().mouseButtonDown());
}

TEST_F(SdlInput, MouseMovesCountOnlyWhileTheButtonIsHeld) {
  SDL_Event hover{};
  hover.type = SDL_MOUSEMOTION;
  // The motion state stays zero, meaning no button is down, so this move is dropped.
  hover.motion.x = 50;
  hover.motion.y = 50;
  push(hover);
  SDL_Event drag = hover;
  drag.motion.state = SDL_BUTTON_LMASK;
  drag.motion.y = 60;
  push(drag);
  const auto& events = poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::Move);
  // Mouse rows are whole pixels counted from 0, so row 60 from the top is 800 - 1 - 60 = 739 from
  // the bottom.
  EXPECT_EQ(events[0].position, (Vec2{50, kHeight - 61}));
}

TEST_F(SdlInput, FingersGetSmallIdsThatAreReused) {
  // The first finger takes id 0 and the second id 1. Lifting the first frees 0 for the third, and
  // the second keeps 1 throughout, as its later move shows.
  pushFinger(SDL_FINGERDOWN, 1, 900001, 0.1f, 0.1f);
  pushFinger(SDL_FINGERDOWN, 1, 900002, 0.2f, 0.2f);
  pushFinger(SDL_FINGERUP, 1, 900001, 0.1f, 0.1f);
  pushFinger(SDL_FINGERDOWN, 1, 900003, 0.3f, 0.3f);
  pushFinger(SDL_FINGERMOTION, 1, 900002, 0.5f, 0.5f);
  const auto& events = poll();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].id, 0);
  EXPECT_EQ(events[1].id, 1);
  EXPECT_EQ(events[2].id, 0);
  EXPECT_EQ(events[3].id, 0);  // the lifted finger's id is free again
  EXPECT_EQ(events[4].id, 1);
}

TEST_F(SdlInput, EscapeAndAndroidBackAreTheBackKey) {
  for (SDL_Scancode code : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    push(e);
    e.type = SDL_KEYUP;
    push(e);
    poll();
    EXPECT_TRUE(runtime_->input().keyUp(engine::Key::Back)) << SDL_GetScancodeName(code);
    // Clears the release edge; otherwise the second key would pass on what Escape left behind, and
    // the Space check below would fail.
    runtime_->input().endFrame();
  }
  SDL_Event other{};
  other.type = SDL_KEYUP;
  other.key.keysym.scancode = SDL_SCANCODE_SPACE;
  push(other);
  poll();
  EXPECT_FALSE(runtime_->input().keyUp(engine::Key::Back));
}

TEST_F(SdlInput, TypedTextAndBackspaceReachTheFrameAndAHeldKeyPressesOnce) {
  for (const char* text : {"4", "２"}) {  // a keyboard's digit, a Japanese input method's
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event carries its text in a fixed array, so the copy is bounded by the array's size.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    push(e);
  }
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  push(key);
  poll();
  // Text events of one frame are joined in order and kept as typed: the full-width digit is not
  // turned into a plain 2.
  EXPECT_EQ(runtime_->input().typedText(), "4２");
  EXPECT_TRUE(runtime_->input().keyDown(engine::Key::Backspace));
  EXPECT_FALSE(runtime_->input().keyDown(engine::Key::Back)) << "Backspace is not Back";
  runtime_->input().endFrame();
  key.key.repeat = 1;  // held: the system repeats it
  // No release was sent in between, so for Input the key is still down from the frame before.
  push(key);
  poll();
  EXPECT_EQ(runtime_->input().typedText(), "") << "typed in its frame only";
  EXPECT_FALSE(runtime_->input().keyDown(engine::Key::Backspace)) << "the repeat presses nothing";
}

TEST_F(SdlInput, QuitEventEndsTheLoop) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
  EXPECT_FALSE(platform_.pollEvents(*runtime_));
  // The queue holds no second quit event, so the platform has to remember the first.
  EXPECT_FALSE(platform_.pollEvents(*runtime_));
}

}  // namespace
