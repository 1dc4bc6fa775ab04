// Game code that throws: the runtime logs one line naming the component and its node, and
// the frame goes on for everything else.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CoreFixture.h"
#include "engine/Node.h"
#include "engine/Ui.h"
#include "support/TestSupport.h"

using namespace engine;
using enginetest::CoreTest;
using enginetest::hookLog;

namespace {

/// Throws from the hook named in `throwIn` ("pointer" for every pointer event), every time.
class Thrower : public Component,
                public PointerDownHandler,
                public PointerUpHandler,
                public PointerClickHandler,
                public BeginDragHandler,
                public DragHandler,
                public EndDragHandler {
 public:
  std::string throwIn;
  void Awake() override { maybeThrow("Awake"); }
  void OnEnable() override { maybeThrow("OnEnable"); }
  void Start() override { maybeThrow("Start"); }
  void Update() override { maybeThrow("Update"); }
  void OnDisable() override { maybeThrow("OnDisable"); }
  void OnDestroy() override { maybeThrow("OnDestroy"); }
  void OnPointerDown(PointerEventData&) override { maybeThrow("pointer"); }
  void OnPointerUp(PointerEventData&) override { maybeThrow("pointer"); }
  void OnPointerClick(PointerEventData&) override { maybeThrow("pointer"); }
  void OnBeginDrag(PointerEventData&) override { maybeThrow("pointer"); }
  void OnDrag(PointerEventData&) override { maybeThrow("pointer"); }
  void OnEndDrag(PointerEventData&) override { maybeThrow("pointer"); }
  // Used as a button binding rather than a hook, so it throws whatever throwIn holds.
  void Fail() { throw std::out_of_range("no such animal"); }
  // The scene JSON reaches the field and the method through these strings, so they must match the
  // "throwIn" and "Fail" used in the scenes below.
  static void reflect(TypeBuilder<Thrower>& t) { t.field("throwIn", &Thrower::throwIn).op("Fail", &Thrower::Fail); }

 private:
  // The hook name goes into the exception text, which the tests then expect in square brackets at
  // the end of the log line, as in [boom in Start].
  void maybeThrow(const char* hook) {
    if (throwIn == hook) throw std::runtime_error(std::string("boom in ") + hook);
  }
};

class GuardTest : public CoreTest {
 protected:
  // The type must be registered before a scene that names it is loaded. GoogleTest builds a new
  // fixture for each test, so this runs again every time.
  GuardTest() { TypeRegistry::global().addComponent<Thrower>("Thrower"); }
  testsupport::LogLines log;
};

TEST_F(GuardTest, AThrowingHookIsLoggedOnceAndTheFrameGoesOn) {
  for (const char* hook : {"Awake", "OnEnable", "Start", "Update", "OnDisable", "OnDestroy"}) {
    SCOPED_TRACE(hook);
    // The six passes share one LogLines, so the lines of the previous hook must go before this one
    // is counted.
    log.lines.clear();
    // The thrower comes first in tree order; the probe after it must still get every hook.
    load(std::string(R"({"nodes":[{"name":"a","children":[{"name":"b","components":[{"type":"Thrower","throwIn":")") +
         hook + R"("}]}]},{"name":"c","components":[{"type":"Probe","tag":"c"}]}]})");
    // Drops what the probe wrote while loading, so the expected list begins at Start.
    hookLog().clear();
    frame(3);
    // Hiding, showing and destroying the node gives the thrower's remaining hooks their turn.
    // OnEnable and Update get more than one chance to run in this sequence, yet a single line may
    // be logged.
    node("a").setActive(false);
    node("a").setActive(true);
    node("a").destroy();
    frame();

    // Three updates come from frame(3) and the fourth from the frame after destroy. Node c lies
    // outside a, so hiding and destroying a adds nothing to its log.
    EXPECT_EQ(hookLog(), (std::vector<std::string>{"c:Start", "c:Update", "c:Update", "c:Update", "c:Update"}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Runtime: Thrower." + std::string(hook) + " failed on 'a/b' [boom in " + hook + "]");
  }
}

TEST_F(GuardTest, AThrowingPointerHandlerOrBindingLeavesTheRestOfTheGestureAndTheClick) {
  // The pad's anchors span the whole canvas and its size adds nothing, so it fills the canvas. The
  // button is a small square near the corner where both anchors are 0.
  load(R"({"nodes":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"pad","rect":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
       "components":[{"type":"Image"},{"type":"Thrower","throwIn":"pointer"}]},
      {"name":"button","rect":{"anchorMin":[0,0],"anchorMax":[0,0],"pos":[100,100],"size":[100,100]},
       "components":[{"type":"Image"},{"type":"Probe","tag":"p"},{"type":"Button","onClick":[
         {"target":"Canvas/pad","component":"Thrower","method":"Fail"},
         {"target":"Canvas/button","component":"Probe","method":"Ping"}]}]}]}]})");
  frame();
  hookLog().clear();
  // A drag on the pad: every one of its handlers throws, each logged once.
  rt.input().pointer({PointerInput::Type::Down, 0, {540, 960}});
  // The first move is long enough to begin the drag, and OnDrag must be reached by the end of the
  // second.
  rt.input().pointer({PointerInput::Type::Move, 0, {540, 800}});
  rt.input().pointer({PointerInput::Type::Move, 0, {540, 700}});
  // The pointer is released over the pad where it went down, so a click is expected as well as the
  // end of the drag. That makes six different handlers and six lines.
  rt.input().pointer({PointerInput::Type::Up, 0, {540, 700}});
  frame();
  for (const char* handler : {"OnPointerDown", "OnBeginDrag", "OnDrag", "OnPointerUp", "OnPointerClick", "OnEndDrag"})
    EXPECT_TRUE(log.contains("Runtime: Thrower." + std::string(handler) + " failed on 'Canvas/pad' [boom in pointer]"))
        << handler;
  EXPECT_EQ(log.lines.size(), 6u);

  // A click whose first binding throws still runs the second.
  log.lines.clear();
  rt.input().pointer({PointerInput::Type::Down, 1, {100, 100}});
  rt.input().pointer({PointerInput::Type::Up, 1, {100, 100}});
  frame();
  // The two updates belong to the two frames run since the log was cleared. Ping stands before the
  // second, so the click is handled before that frame's updates.
  EXPECT_EQ(hookLog(), (std::vector<std::string>{"p:Update", "p:Ping", "p:Update"}));
  ASSERT_EQ(log.lines.size(), 1u);
  // The line names the binding's target, the pad, and not the button that was clicked.
  EXPECT_EQ(log.lines[0], "Runtime: Thrower.Fail failed on 'Canvas/pad' [no such animal]");
}

TEST_F(GuardTest, LogOnceBelongsToTheRuntime) {
  // The result tells whether the line was written. The key alone decides: "k" is refused the
  // second time although its text differs, and "other" goes through.
  EXPECT_TRUE(rt.logOnce("k", "Test", "first"));
  EXPECT_FALSE(rt.logOnce("k", "Test", "second"));
  EXPECT_TRUE(rt.logOnce("other", "Test", "third"));
  {
    Runtime fresh(makeConfig());
    // Both runtimes write to the same log, but the new one has its own record of used keys, so "k"
    // is accepted again.
    EXPECT_TRUE(fresh.logOnce("k", "Test", "a new runtime starts afresh"));
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Test: first", "Test: third", "Test: a new runtime starts afresh"}));
}

}  // namespace
