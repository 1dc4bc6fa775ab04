/*
 * Checks which node receives pointer events and the Back key, and in what order. Test components
 * append "node:event" strings to a log owned by the fixture, so one comparison covers both the
 * receivers and the sequence. Pointer tests hand batches straight to the event system without
 * running frames; the Back test runs whole frames, because the game side polls the key in Update.
 * Nodes are built in code on canvases whose units equal screen pixels, so coordinates can be read
 * as screen points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/Ui.h"

namespace {

using namespace engine;
using Type = PointerInput::Type;

// Writes "<node>:<event>" for every pointer event it receives.
class Recorder : public Component,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public PointerClickHandler,
                 public BeginDragHandler,
                 public DragHandler,
                 public EndDragHandler {
 public:
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnPointerDown(PointerEventData& e) override { note("down", e); }
  void OnPointerUp(PointerEventData& e) override { note("up", e); }
  void OnPointerClick(PointerEventData& e) override { note("click", e); }
  void OnBeginDrag(PointerEventData& e) override { note("beginDrag", e); }
  void OnDrag(PointerEventData& e) override { note("drag", e); }
  void OnEndDrag(PointerEventData& e) override { note("endDrag", e); }
  // A copy of the latest event, so a test can look at its data after the callback has returned.
  PointerEventData last;

 private:
  void note(const char* what, const PointerEventData& e) {
    log_->push_back(node().name() + ":" + what);
    last = e;
  }
  std::vector<std::string>* log_;
};

// Only drags, as a scroll area or a teat's relay would.
class DragOnly : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
 public:
  // Having no press or click handler, this component shows that the receiver of a drag is looked
  // up separately from the receiver of the press.
  explicit DragOnly(std::vector<std::string>* log) : log_(log) {}
  void OnBeginDrag(PointerEventData&) override { log_->push_back(node().name() + ":beginDrag"); }
  void OnDrag(PointerEventData&) override { log_->push_back(node().name() + ":drag"); }
  void OnEndDrag(PointerEventData&) override { log_->push_back(node().name() + ":endDrag"); }

 private:
  std::vector<std::string>* log_;
};

class EventSystemTest : public testing::Test {
 protected:
  static constexpr Vec2 kScreen{540, 960};

  EventSystemTest() : runtime_(config()) {}
  static RuntimeConfig config() {
    RuntimeConfig c;
    c.screenSize = kScreen;
    return c;
  }

  /// A canvas root in reference units equal to screen pixels.
  Node* canvas(const std::string& name, int sortingOrder = 0) {
    auto node = std::make_unique<Node>(name);
    auto* c = node->addComponent<Canvas>();
    c->referenceResolution = kScreen;
    c->sortingOrder = sortingOrder;
    // Fitted by hand because most tests never run a frame. With the reference resolution equal to
    // the screen, the scale is 1.
    c->fitScreen(kScreen);
    // The scene takes ownership and the tests keep a plain pointer. The persistent scene is used
    // so that the canvas survives a scene load.
    return runtime_.scenes().persistentScene().addRoot(std::move(node));
  }
  /// A child of `size` centred on the screen point `center` (parent laid out over the screen).
  static Node* box(Node* parent, const std::string& name, Vec2 center, Vec2 size, bool image = true) {
    Node* n = parent->addChild(std::make_unique<Node>(name));
    // Anchored to the parent's corner, so the position counts from there in the parent's own
    // units: inside a 400-unit panel {200, 200} is the centre. Without an image the node has no
    // graphic for a ray to hit.
    n->layout().anchorMin = n->layout().anchorMax = {0, 0};
    n->layout().anchoredPosition = center;
    n->setSize(size);
    if (image) n->addComponent<Image>();
    return n;
  }
  // All events of one call form a single batch, as if they had arrived in the same frame.
  void send(std::vector<PointerInput> events) { runtime_.eventSystem().process(events, runtime_.scenes()); }
  static PointerInput at(Type type, Vec2 p, int id = 0) { return {type, id, p}; }

  Runtime runtime_;
  // Declared after the runtime and so destroyed before it: a test component that wrote to the log
  // while being destroyed would use a vector that is already gone.
  std::vector<std::string> log_;
};

TEST_F(EventSystemTest, PressMoveReleaseDragsInOrderAfterTheThreshold) {
  Node* teat = box(canvas("Canvas"), "teat", {270, 480}, {100, 100});
  auto* rec = teat->addComponent<Recorder>(&log_);
  send({at(Type::Down, {270, 480})});
  send({at(Type::Move, {270, 475})});  // within 10 px: still a press
  EXPECT_EQ(log_, (std::vector<std::string>{"teat:down"}));

  // The first move ends 20 px from the press and passes the threshold, so it yields both the
  // beginning of the drag and a drag event. The second yields a drag event alone.
  send({at(Type::Move, {270, 460}), at(Type::Move, {270, 440})});
  EXPECT_EQ(log_, (std::vector<std::string>{"teat:down", "teat:beginDrag", "teat:drag", "teat:drag"}));
  EXPECT_EQ(rec->last.pressPosition, (Vec2{270, 480}));
  EXPECT_EQ(rec->last.position, (Vec2{270, 440}));
  // Measured from the previous event, 460 to 440, and not from the press, which would give -40.
  EXPECT_EQ(rec->last.delta, (Vec2{0, -20}));
  EXPECT_TRUE(rec->last.dragging);

  // Released far outside the node: the drag still ends on it, and no click.
  log_.clear();
  send({at(Type::Up, {270, 100})});
  // The release is reported before the end of the drag, and both go to the node that was pressed.
  EXPECT_EQ(log_, (std::vector<std::string>{"teat:up", "teat:endDrag"}));
}

TEST_F(EventSystemTest, TwoTouchesOnTwoNodesDragIndependently) {
  Node* root = canvas("Canvas");
  box(root, "left", {100, 480}, {100, 100})->addComponent<Recorder>(&log_);
  box(root, "right", {400, 480}, {100, 100})->addComponent<Recorder>(&log_);
  send({at(Type::Down, {100, 480}, 0), at(Type::Down, {400, 480}, 1)});
  // The two touches are mixed within one batch and the second finger moves first. The log has to
  // follow the order of arrival, so the state of a gesture must be kept per pointer id.
  send({at(Type::Move, {400, 400}, 1), at(Type::Move, {100, 400}, 0), at(Type::Move, {400, 300}, 1)});
  send({at(Type::Up, {400, 300}, 1)});
  send({at(Type::Up, {100, 400}, 0)});
  EXPECT_EQ(log_, (std::vector<std::string>{"left:down", "right:down", "right:beginDrag", "right:drag",
                                            "left:beginDrag", "left:drag", "right:drag", "right:up", "right:endDrag",
                                            "left:up", "left:endDrag"}));
}

TEST_F(EventSystemTest, SecondFingerOnADraggedNodeBeginsAnotherDrag) {
  auto* rec = box(canvas("Canvas"), "teat", {270, 480}, {200, 200})->addComponent<Recorder>(&log_);
  send({at(Type::Down, {250, 500}, 0), at(Type::Move, {250, 450}, 0)});
  // The first finger is still down and dragging. The second gets a press position and a threshold
  // of its own, and its arrival must not end the first drag.
  send({at(Type::Down, {300, 500}, 1), at(Type::Move, {300, 420}, 1)});
  EXPECT_EQ(log_, (std::vector<std::string>{"teat:down", "teat:beginDrag", "teat:drag", "teat:down", "teat:beginDrag",
                                            "teat:drag"}));
  EXPECT_EQ(rec->last.pointerId, 1);
  EXPECT_EQ(rec->last.pressPosition, (Vec2{300, 500}));
}

TEST_F(EventSystemTest, ClickNeedsAReleaseOverTheSameReceiver) {
  Node* root = canvas("Canvas");
  box(root, "a", {100, 100}, {100, 100})->addComponent<Recorder>(&log_);
  box(root, "b", {400, 100}, {100, 100})->addComponent<Recorder>(&log_);
  // The release is about 7 px from the press, below the drag threshold and still over the node, so
  // it counts as a click, reported after the up.
  send({at(Type::Down, {100, 100}), at(Type::Up, {105, 95})});
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down", "a:up", "a:click"}));

  log_.clear();
  // The pointer jumps 300 px without a move event in between. No drag has begun, so none is ended,
  // and the up still goes to the pressed node.
  send({at(Type::Down, {100, 100}), at(Type::Up, {400, 100})});  // ends over b
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down", "a:up"}));

  log_.clear();
  // Cancelled on the very spot of the press: the receiver gets its up, so it is not left pressed,
  // but no click.
  send({at(Type::Down, {100, 100}), at(Type::Cancel, {100, 100})});
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down", "a:up"}));
}

TEST_F(EventSystemTest, AncestorReceivesWhenTheHitChildHasNoHandler) {
  Node* panel = box(canvas("Canvas"), "panel", {270, 480}, {400, 400}, false);
  panel->addComponent<Recorder>(&log_);
  box(panel, "icon", {200, 200}, {50, 50});  // in the panel's own units: its centre
  // The ray reports the node whose graphic was hit. Finding the nearest ancestor with a handler is
  // a separate step, so the events below arrive at the panel.
  EXPECT_EQ(runtime_.eventSystem().raycast({270, 480}, runtime_.scenes())->name(), "icon");
  send({at(Type::Down, {270, 480}), at(Type::Up, {270, 480})});
  EXPECT_EQ(log_, (std::vector<std::string>{"panel:down", "panel:up", "panel:click"}));
  // The panel itself has no graphic, so outside the icon nothing is hit.
  EXPECT_EQ(runtime_.eventSystem().raycast({120, 330}, runtime_.scenes()), nullptr);
}

TEST_F(EventSystemTest, TopmostTargetTakesTheRay) {
  Node* root = canvas("Canvas");
  box(root, "under", {270, 480}, {200, 200});
  Node* over = box(root, "over", {270, 480}, {200, 200});
  // Gives an empty name when nothing is hit, so every case can be compared as a string.
  auto hit = [&] {
    Node* n = runtime_.eventSystem().raycast({270, 480}, runtime_.scenes());
    return n ? n->name() : "";
  };
  EXPECT_EQ(hit(), "over");  // the later sibling is drawn on top

  over->getComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(hit(), "under");
  over->getComponent<Image>()->raycastTarget = true;

  // The group sits on the image's own node, so its setting has to count there and not just for
  // children.
  over->addComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(hit(), "under");

  over->setActive(false);
  // The child lies exactly under the ray, at the centre of its 200-unit parent. Only what is
  // switched off on that parent keeps it from being hit.
  box(over, "child", {100, 100}, {10, 10});
  EXPECT_EQ(hit(), "under");
  // A group on the canvas root takes every node below it out of the search.
  root->addComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(hit(), "");
}

TEST_F(EventSystemTest, HigherSortingOrderCanvasIsOnTop) {
  // The popup's canvas is added first, so in plain root order the game's would be on top. The
  // sorting order has to decide before the order of adding does.
  box(canvas("Popup", 10), "popupBg", {270, 480}, {540, 960});
  box(canvas("Game", 0), "bucket", {270, 480}, {100, 100});
  EXPECT_EQ(runtime_.eventSystem().raycast({270, 480}, runtime_.scenes())->name(), "popupBg");
}

TEST_F(EventSystemTest, RotatedNodeIsHitOnlyInsideItsTurnedRect) {
  Node* bar = box(canvas("Canvas"), "bar", {270, 480}, {200, 20});
  // Once turned, the bar covers x from 260 to 280 and y from 380 to 580. The point {270, 560} is
  // therefore inside, while {350, 480}, which lay inside before the turn, is now outside.
  bar->layout().rotation = 90;  // now 20 wide and 200 high
  EXPECT_NE(runtime_.eventSystem().raycast({270, 560}, runtime_.scenes()), nullptr);
  EXPECT_EQ(runtime_.eventSystem().raycast({350, 480}, runtime_.scenes()), nullptr);
  // With a scale of zero there is no way to map the point back into the node, so the hit test has
  // to answer with a miss.
  bar->setLocalScale({0, 0, 1});
  EXPECT_EQ(runtime_.eventSystem().raycast({270, 480}, runtime_.scenes()), nullptr);
}

TEST_F(EventSystemTest, NonInteractableButtonGetsNoClick) {
  Node* root = canvas("Canvas");
  Node* group = box(root, "group", {270, 480}, {540, 960}, false);
  Node* node = box(group, "button", {270, 480}, {100, 100});
  auto* button = node->addComponent<Button>();
  int clicks = 0;
  button->addListener([&] { ++clicks; });
  // Press and release come in one batch at the same point, which is a click unless something
  // forbids it.
  auto tap = [&] { send({at(Type::Down, {270, 480}), at(Type::Up, {270, 480})}); };

  tap();
  EXPECT_EQ(clicks, 1);
  button->interactable = false;
  tap();
  EXPECT_EQ(clicks, 1);
  button->interactable = true;
  // The button's own flag is true again, so it is the ancestor's group alone that stops this tap.
  group->addComponent<CanvasGroup>()->interactable = false;
  tap();
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, DragOnAnotherReceiverCancelsTheClick) {
  Node* list = box(canvas("Canvas"), "list", {270, 480}, {540, 960}, false);
  list->addComponent<DragOnly>(&log_);
  Node* item = box(list, "item", {270, 480}, {200, 200});
  auto* button = item->addComponent<Button>();
  int clicks = 0;
  button->addListener([&] { ++clicks; });
  // The pointer goes 40 px away and returns to where it started, so the release is over the button
  // again. The drag that the list received in between is what rules the click out, even though the
  // button itself handles no drags.
  send({at(Type::Down, {270, 480}), at(Type::Move, {270, 520}), at(Type::Move, {270, 480}), at(Type::Up, {270, 480})});
  EXPECT_EQ(log_, (std::vector<std::string>{"list:beginDrag", "list:drag", "list:drag", "list:endDrag"}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(EventSystemTest, ReceiverDestroyedMidGestureIsSkipped) {
  Node* root = canvas("Canvas");
  Node* doomed = box(root, "doomed", {270, 480}, {100, 100});
  doomed->addComponent<Recorder>(&log_);
  send({at(Type::Down, {270, 480}), at(Type::Move, {270, 400})});
  // destroy() just queues the node; the flush removes it here without running a frame. The event
  // system still has the gesture open, so it must notice that the receiver is gone before it sends
  // the next move or the release.
  doomed->destroy();
  runtime_.flushDestroyQueue();
  send({at(Type::Move, {270, 300}), at(Type::Up, {270, 480})});
  EXPECT_EQ(log_, (std::vector<std::string>{"doomed:down", "doomed:beginDrag", "doomed:drag"}));
}

TEST_F(EventSystemTest, SceneLoadForgetsPressesInProgress) {
  // The canvas is persistent, so its node outlives the load; only the gesture is dropped.
  box(canvas("Canvas"), "a", {270, 480}, {100, 100})->addComponent<Recorder>(&log_);
  send({at(Type::Down, {270, 480})});
  std::string error;
  // The braces build a JSON object with an empty node list, which is a valid scene with nothing in
  // it.
  ASSERT_TRUE(runtime_.scenes().loadSceneFromJson({{"nodes", nlohmann::json::array()}}, "next.json", &error)) << error;
  // Had the press been kept, this batch would add a beginDrag, a drag, an up and an endDrag to the
  // log.
  send({at(Type::Move, {270, 300}), at(Type::Up, {270, 480})});
  EXPECT_EQ(log_, (std::vector<std::string>{"a:down"}));
}

}  // namespace

// Takes Back while `open`, writing its node's name; the game polls what is left.
class Cover : public Component, public BackKeyHandler {
 public:
  Cover(std::vector<std::string>* log, bool open) : open(open), log_(log) {}
  // Returning true takes the key, and nobody after this component is asked. Both outcomes are
  // logged, so the log shows who was asked as well as who took it.
  bool OnBackKey() override {
    log_->push_back(node().name() + (open ? ":takes" : ":passes"));
    return open;
  }
  bool open;

 private:
  std::vector<std::string>* log_;
};

class BackPoll : public Component {
 public:
  explicit BackPoll(std::vector<std::string>* log) : log_(log) {}
  void Update() override {
    // A "game:back" entry means that the key was still visible to polling, so its absence proves
    // that a taken key was withheld from the game.
    if (Runtime::get().input().keyUp(Key::Back)) log_->push_back("game:back");
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(EventSystemTest, BackGoesToTheFrontmostShownCoverThatTakesItAndOtherwiseToTheGame) {
  Node* game = canvas("Game", 0);
  game->addComponent<BackPoll>(&log_);
  Cover* gameCover = game->addComponent<Cover>(&log_, true);  // the canvas itself: asked after its children
  Node* dialogs = canvas("Dialogs", 10);
  box(dialogs, "early", {0, 0}, {1, 1}, false)->addComponent<Cover>(&log_, true);
  // Stays closed: it is asked before its earlier sibling, passes, and the question goes on to
  // "early".
  box(dialogs, "late", {0, 0}, {1, 1}, false)->addComponent<Cover>(&log_, false);
  Node* hidden = box(canvas("Top", 20), "hidden", {0, 0}, {1, 1}, false);
  // Open and on the highest canvas, so it would take every key if nodes that are not active were
  // asked.
  hidden->addComponent<Cover>(&log_, true);
  hidden->setActive(false);
  // Lets the new components go through their first frame before any key is sent.
  runtime_.runFrame(1.0f / 60);

  auto backFrame = [&] {
    log_.clear();
    // Press and release fall into one frame, and the release is the part that the polling
    // component looks for.
    runtime_.input().key(Key::Back, true);
    runtime_.input().key(Key::Back, false);
    runtime_.runFrame(1.0f / 60);
    return log_;
  };
  EXPECT_EQ(backFrame(), (std::vector<std::string>{"late:passes", "early:takes"}))
      << "the later node is drawn over the earlier one; the game does not see a key that was taken";
  // Switching off the canvas takes both dialogs out of the search, which leaves the cover on the
  // game's own canvas.
  dialogs->setActive(false);
  EXPECT_EQ(backFrame(), (std::vector<std::string>{"Game:takes"}));
  gameCover->open = false;
  EXPECT_EQ(backFrame(), (std::vector<std::string>{"Game:passes", "game:back"}))
      << "nobody takes it: the game polls it";
  log_.clear();
  runtime_.runFrame(1.0f / 60);
  EXPECT_TRUE(log_.empty()) << "no Back, nobody is asked";

  // A dialog on its way out: neither it nor anything inside it takes the key any more.
  Node* closing = box(canvas("Closing", 30), "closing", {0, 0}, {1, 1}, false);
  // The cover is on a child and the parent is the node destroyed, so a pending destruction must be
  // looked for along the ancestors too.
  box(closing, "button", {0, 0}, {1, 1}, false)->addComponent<Cover>(&log_, true);
  runtime_.runFrame(1.0f / 60);
  // The node is only queued for destruction and can still be in the tree when the next frame
  // offers the key. The cover must not be asked, so the key passes the game's closed cover and
  // reaches polling.
  closing->destroy();
  EXPECT_EQ(backFrame(), (std::vector<std::string>{"Game:passes", "game:back"}));
}
