// The desktop's stand-ins for what a phone draws over the app: toast timing, touch-target
// sizes on every screen shape, and the focus the dialog and the share sheet hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "platform/desktop/DesktopOverlay.h"
#include "support/TestSupport.h"

namespace {

using platform::DesktopOverlay;

// Runs the desktop overlay inside a Runtime without a window, driven frame by frame with made-up
// pointer and Back input. A test opens a toast, sheet or dialog through the overlay, runs a frame,
// then taps or presses Back and looks at the overlay's state and at whether the game's own poll
// saw the key. Time passes only through frame(), so toast durations can be counted in frames. Each
// test builds its own instance, and with it a new Runtime.
struct Overlay {
  explicit Overlay(engine::Vec2 screen = {540, 960}, std::string language = "English")
      : runtime(config(screen, std::move(language))), overlay(DesktopOverlay::of(runtime, true)) {
    frame();
  }
  static engine::RuntimeConfig config(engine::Vec2 screen, std::string language) {
    engine::RuntimeConfig c;
    c.screenSize = screen;
    c.language = std::move(language);
    return c;
  }
  void frame(float dt = 1.0f / 64) { runtime.runFrame(dt); }
  /// A press and release at `p` (screen pixels), one frame each.
  void tap(engine::Vec2 p) {
    runtime.input().pointer({engine::PointerInput::Type::Down, 0, p});
    frame();
    runtime.input().pointer({engine::PointerInput::Type::Up, 0, p});
    frame();
  }
  /// Whether the game saw a Back release: the key goes in, a frame runs, the game polls.
  bool backReachesTheGame() { return testsupport::backReachesTheGame(runtime, poll, 1.0f / 64); }
  // Member order matters: the log capture is there before the Runtime starts and until after it
  // ends, and overlay and poll are references obtained from the Runtime, so they must come after
  // it.
  testsupport::LogLines log;
  engine::Runtime runtime;
  DesktopOverlay& overlay;
  testsupport::BackPoll& poll = testsupport::BackPoll::add(runtime);
};

// Inactive nodes are skipped with their whole subtree, so only buttons that are really shown are
// visited. The walk goes on below a button, too, and visits a parent before its children.
void forEachButton(engine::Node& node, const std::function<void(engine::Node&)>& visit) {
  if (!node.activeInHierarchy()) return;
  if (node.getComponent<engine::Button>()) visit(node);
  for (const auto& child : node.children()) forEachButton(*child, visit);
}

}  // namespace

TEST(DesktopOverlayTest, ToastsStayForThePhonesDurationsOneAfterAnother) {
  Overlay o;
  o.overlay.showToast("short one", false);
  // Queued behind the first toast, whose text stays until its time is up.
  o.overlay.showToast("long one", true);
  EXPECT_EQ(o.overlay.toastText(), "short one");
  const float dt = 0.125f;  // exact in binary, so the frame counts are exact too
  for (int i = 0; i < 15; ++i) o.frame(dt);
  EXPECT_EQ(o.overlay.toastText(), "short one") << "1.875 s";
  // The 16th frame of 0.125 s makes exactly 2 s.
  o.frame(dt);
  EXPECT_EQ(o.overlay.toastText(), "long one") << "the short toast ends at 2 s and the next follows";
  for (int i = 0; i < 27; ++i) o.frame(dt);
  EXPECT_EQ(o.overlay.toastText(), "long one") << "3.375 s";
  // The long toast is timed from the moment it appeared: 28 frames of 0.125 s are 3.5 s.
  o.frame(dt);
  EXPECT_EQ(o.overlay.toastText(), "");
  EXPECT_FALSE(o.runtime.scenes().persistentScene().findPath("DesktopOverlay/toast")->activeSelf());
}

TEST(DesktopOverlayTest, EveryButtonIsAtLeast48dpOnEveryScreenShape) {
  const engine::Vec2 screens[] = {{540, 960}, {1080, 1920}, {720, 1600}, {1024, 600}, {2048, 1536}, {360, 640}};
  for (const engine::Vec2 screen : screens) {
    Overlay o(screen);
    // The picture path only has to be non-empty for the sheet to show its third button; the count
    // of 6 below relies on it.
    o.overlay.showShareSheet({"Share", "text", "/no/such.png", "image/*"});
    o.overlay.showAlertDialog("Title", "Message", "Dismiss", true);
    o.frame();
    // The shorter side counts as 360 dp, whichever way the screen is turned. At 540x960 a dp is
    // 1.5 pixels and the minimum 72 pixels; at 1024x600 it is 80.
    const float dp = std::min(screen.x, screen.y) / 360;
    int buttons = 0;
    forEachButton(o.overlay.node(), [&](engine::Node& n) {
      ++buttons;
      const engine::Rect r = n.worldRect();
      EXPECT_GE(r.w, 48 * dp - 0.01f) << n.path() << " at " << screen.x << "x" << screen.y;
      EXPECT_GE(r.h, 48 * dp - 0.01f) << n.path() << " at " << screen.x << "x" << screen.y;
      EXPECT_GE(r.x, -0.01f) << n.path();
      EXPECT_LE(r.x + r.w, screen.x + 0.01f) << n.path();
    });
    // Without the count, a walk that found no buttons would pass unnoticed.
    EXPECT_EQ(buttons, 6) << "two veils, three sheet buttons, the dialog's button";
  }
}

TEST(DesktopOverlayTest, ShareSheetHoldsTheFocusUntilClosed) {
  Overlay o;
  // Shows that the poll does see Back while nothing is open, so the refusal further down means
  // something.
  EXPECT_TRUE(o.backReachesTheGame());
  o.overlay.showShareSheet({"Share", "brag text", "", "image/*"});
  o.frame();
  EXPECT_FALSE(o.backReachesTheGame()) << "Back closes the sheet instead";
  EXPECT_FALSE(o.overlay.shareSheetOpen());
  EXPECT_TRUE(o.backReachesTheGame());

  o.overlay.showShareSheet({"Share", "brag text", "", "image/*"});
  o.frame();
  o.tap({270, 200});  // on the panel's title row: inside the sheet
  EXPECT_TRUE(o.overlay.shareSheetOpen());
  engine::Node& copy = *o.overlay.shareSheetNode()->findPath("panel/copyText");
  const engine::Rect r = copy.worldRect();
  o.tap({r.x + r.w / 2, r.y + r.h / 2});
  EXPECT_EQ(o.overlay.copiedText(), "brag text");
  EXPECT_EQ(o.overlay.toastText(), "Copied to clipboard");
  EXPECT_FALSE(o.overlay.shareSheetNode()->findPath("panel/openPicture")->activeSelf()) << "no picture to open";
  // Screen y grows upward: 900 of 960 is near the top, while 200 was still on the panel.
  o.tap({270, 900});  // above the panel: outside
  EXPECT_FALSE(o.overlay.shareSheetOpen());
  // Only a few frames of 1/64 s have passed since the copy, so the toast is still up. It has to
  // be, or the next check would say nothing about toasts.
  ASSERT_EQ(o.overlay.toastText(), "Copied to clipboard");
  EXPECT_TRUE(o.backReachesTheGame()) << "a toast takes no keys";
}

TEST(DesktopOverlayTest, SheetSpeaksTheDevicesLanguageAndEnglishWhereItHasNone) {
  const struct {
    const char* language;
    const char* close;
    const char* copy;
    const char* copied;
  } cases[] = {{"Russian", "Закрыть", "Копировать текст", "Скопировано в буфер обмена"},
               {"German", "Schließen", "Text kopieren", "In die Zwischenablage kopiert"},
               {"Korean", "닫기", "텍스트 복사", "클립보드에 복사됨"},
               {"Welsh", "Close", "Copy text", "Copied to clipboard"}};
  // The language is part of the RuntimeConfig, so each row needs a new Runtime. Welsh stands for a
  // language without texts of its own.
  for (const auto& [language, close, copy, copied] : cases) {
    Overlay o({540, 960}, language);
    o.overlay.showShareSheet({"Share", "brag text", "", "text/plain"});
    o.frame();
    const auto label = [&](const char* button) {
      return o.overlay.shareSheetNode()
          ->findPath(std::string("panel/") + button + "/label")
          ->getComponent<engine::Text>()
          ->text;
    };
    EXPECT_EQ(label("close"), close) << language;
    EXPECT_EQ(label("copyText"), copy) << language;
    o.overlay.copyShareText();
    EXPECT_EQ(o.overlay.toastText(), copied) << language;
  }
}

TEST(DesktopOverlayTest, DialogThatCannotBeCancelledWaitsForItsButton) {
  Overlay o;
  o.overlay.showAlertDialog("Title", "Message", "Dismiss", false);
  o.frame();
  // The corner lies outside the card. Whether the dialog is still open is asked only after Back as
  // well, so one check covers both.
  o.tap({20, 20});
  EXPECT_FALSE(o.backReachesTheGame());
  EXPECT_TRUE(o.overlay.alertDialogOpen()) << "neither a tap outside nor Back cancels it";
  const engine::Rect r = o.overlay.alertDialogNode()->findPath("card/button")->worldRect();
  o.tap({r.x + r.w / 2, r.y + r.h / 2});
  EXPECT_FALSE(o.overlay.alertDialogOpen());

  o.overlay.showAlertDialog("Title", "Message", "Dismiss", true);
  o.frame();
  o.tap({20, 20});
  EXPECT_FALSE(o.overlay.alertDialogOpen()) << "a cancelable dialog goes with a tap outside";
}
