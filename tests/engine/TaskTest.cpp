/*
 * Coroutine tasks are run on a real Runtime here, frame by frame, to pin down when they resume and
 * when they end. A task runs inside startTask up to its first wait, and then runFrame resumes it
 * in the phase that its wait asks for. Tests observe this through frame numbers, a shared event
 * list and guards that report the destruction of a coroutine frame. Tasks hold raw pointers to
 * such locals, so a task that never finishes by itself has to be stopped before its test returns.
 */
#include "engine/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Render.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

namespace {

// At this step one second is 60 frames, the basis of the frame counts expected below.
constexpr float kFrame = 1 / 60.f;

using Events = std::vector<std::string>;

// Writes "update N" from its every-frame hook, so task resumptions can be placed in the frame.
struct Recorder : engine::Component {
  // Null until a test wants the log, so other tests run without Update entries.
  Events* events = nullptr;
  void Update() override {
    if (events) events->push_back("update " + std::to_string(engine::Runtime::get().frameCount()));
  }
};

// Records draws; there is no real device in engine tests.
struct RecordingDevice : engine::RenderDevice {
  Events* events = nullptr;
  engine::Vec2 outputSize() const override { return {540, 960}; }
  void draw(const engine::DrawList&, engine::Color) override {
    if (events) events->push_back("render " + std::to_string(engine::Runtime::get().frameCount()));
  }
  bool readPixels(engine::Rect, std::vector<std::uint8_t>&) override { return false; }
};

// Sets a flag when a task's frame is destroyed, finished or not.
struct FrameGuard {
  // Points at a flag in the test body, which must outlive the coroutine frame holding the guard.
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

struct TaskFixture : testing::Test {
  // Declared before the Runtime, as is the device. Members are destroyed in reverse order, so
  // whatever the Runtime still holds at teardown can reach both.
  Events events;
  RecordingDevice device;
  std::unique_ptr<engine::Runtime> rt;
  engine::Node* node = nullptr;
  Recorder* owner = nullptr;

  // An empty scene is loaded first because the owner node needs an active scene to be added to.
  // The scene owns the node, so the two raw pointers are only valid while it lives.
  void SetUp() override {
    rt = std::make_unique<engine::Runtime>(engine::RuntimeConfig{.assetDir = MOOLARK_ASSET_DIR, .dataDir = ""},
                                           engine::RuntimeServices{.render = &device});
    ASSERT_TRUE(rt->scenes().loadSceneFromJson({{"nodes", nlohmann::json::array()}}, "tasks.json"));
    node = rt->scenes().activeScene()->addRoot(std::make_unique<engine::Node>("owner"));
    owner = node->addComponent<Recorder>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt->runFrame(kFrame);
  }
  long long frame() const { return rt->frameCount(); }
};

// The result goes through a pointer because the coroutine finishes long after the call that
// created it. It stays untouched if the task is dropped before resuming.
engine::Task waitSeconds(float s, long long* resumedAt) {
  co_await engine::seconds(s);
  *resumedAt = engine::Runtime::get().frameCount();
}

TEST_F(TaskFixture, SecondsWaitsAreMeasuredInWholeFramesOfScaledTime) {
  // At time scale 1, 0.5 s is 30 frames. Half speed doubles that to 60 and double speed halves it
  // to 15. Zero and negative waits still take one frame.
  const struct {
    float seconds, timeScale;
    int frames;
  } cases[] = {{0.5f, 1, 30}, {0.2f, 1, 12}, {1.0f, 1, 60},    {kFrame, 1, 1},
               {0, 1, 1},     {-3, 1, 1},    {0.5f, 0.5f, 60}, {0.5f, 2, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s at time scale " << c.timeScale);
    rt->timeScale = c.timeScale;
    frames(7);  // start part-way into the run, not at time 0
    // Frame numbers are not negative, so -1 stands for "not resumed". The loop below also gives up
    // after 500 frames, so a lost task fails the test instead of hanging it.
    long long resumedAt = -1;
    const long long startFrame = frame();
    owner->startTask(waitSeconds(c.seconds, &resumedAt));
    EXPECT_EQ(owner->runningTaskCount(), 1);
    while (resumedAt < 0 && frame() < startFrame + 500) frames(1);
    EXPECT_EQ(resumedAt - startFrame, c.frames);
    EXPECT_EQ(owner->runningTaskCount(), 0);
  }
}

engine::Task phases(Events* events) {
  // Capturing by reference is fine across the waits: the parameter is copied into the coroutine
  // frame, where this lambda lives too.
  auto here = [&](const char* what) {
    events->push_back(std::string(what) + " " + std::to_string(engine::Runtime::get().frameCount()));
  };
  here("started");
  co_await engine::nextFrame();
  here("task");
  co_await engine::endOfFrame();
  here("end");
  co_await engine::endOfFrame();  // begun in the end-of-frame phase: the next frame's one
  here("end");
  co_await engine::nextFrame();
  here("task");
}

TEST_F(TaskFixture, WaitsResumeInTheirPhasesOfTheFrame) {
  // Runs before the logs are connected, so the count stands at 1 and the list begins with the
  // task's own "started 1".
  frames(1);
  owner->events = &events;
  device.events = &events;
  owner->startTask(phases(&events));
  // Ten seconds is far longer than the three frames run, so the tween reports in each of them.
  rt->tweens().to(*owner, {0}, {1}, 10, [&](const float*) {
    events.push_back("tween " + std::to_string(engine::Runtime::get().frameCount()));
  });
  frames(3);
  // Within a frame the order is update, tasks, tweens, render, end of frame. Frame 3 has no "task"
  // entry because the task was then waiting for the end of the frame.
  EXPECT_EQ(events, (Events{"started 1", "update 2", "task 2", "tween 2", "render 2", "end 2", "update 3", "tween 3",
                            "render 3", "end 3", "update 4", "task 4", "tween 4", "render 4"}));
}

engine::Task untilFlag(const bool* flag, long long* resumedAt, int* checks) {
  co_await engine::until([=] {
    ++*checks;
    return *flag;
  });
  *resumedAt = engine::Runtime::get().frameCount();
}

TEST_F(TaskFixture, UntilIsCheckedOncePerTaskPhase) {
  bool flag = false;
  long long resumedAt = -1;
  int checks = 0;
  owner->startTask(untilFlag(&flag, &resumedAt, &checks));
  frames(4);
  // One check per frame and none inside startTask, or the count would be 5.
  EXPECT_EQ(checks, 4);
  flag = true;
  frames(2);
  EXPECT_EQ(resumedAt, 5);
  // The fifth check sees the flag and resumes the task. The second of the two frames adds no
  // check.
  EXPECT_EQ(checks, 5);
}

engine::Task stopsItself(engine::Component* self, bool* destroyed, Events* events) {
  FrameGuard guard{destroyed};
  co_await engine::nextFrame();
  // The task's own frame cannot be destroyed while its code is running, so the stop takes effect
  // when it next suspends.
  self->stopAllTasks();
  events->push_back("runs on to its next wait");
  co_await engine::nextFrame();
  events->push_back("never");
}

engine::Task waitForever(bool* destroyed) {
  FrameGuard guard{destroyed};
  // The condition never holds, so only a stop or the loss of the owner can end this task.
  co_await engine::until([] { return false; });
}

TEST_F(TaskFixture, StopAllFromInsideARunningTaskEndsItAtItsNextWait) {
  bool selfDestroyed = false, siblingDestroyed = false, otherDestroyed = false;
  auto* other = node->addComponent<Recorder>();
  owner->startTask(stopsItself(owner, &selfDestroyed, &events));
  owner->startTask(waitForever(&siblingDestroyed));
  other->startTask(waitForever(&otherDestroyed));
  EXPECT_EQ(owner->runningTaskCount(), 2);
  frames(3);
  EXPECT_EQ(events, (Events{"runs on to its next wait"}));
  EXPECT_TRUE(selfDestroyed);
  EXPECT_TRUE(siblingDestroyed);
  EXPECT_EQ(owner->runningTaskCount(), 0);
  EXPECT_FALSE(otherDestroyed);  // another component's tasks go on
  EXPECT_EQ(other->runningTaskCount(), 1);
  // Its frame points at this test's flag: it must end before the flag does, not in teardown.
  other->stopAllTasks();
  EXPECT_TRUE(otherDestroyed);
}

TEST_F(TaskFixture, StopTaskEndsThatTaskAloneAndOnlyForItsOwner) {
  bool first = false, second = false;
  auto* other = node->addComponent<Recorder>();
  const engine::TaskHandle a = owner->startTask(waitForever(&first));
  const engine::TaskHandle b = owner->startTask(waitForever(&second));
  ASSERT_TRUE(a && b && !(a == b));
  other->stopTask(a);  // not its task
  EXPECT_TRUE(owner->isTaskRunning(a));
  owner->stopTask(a);
  EXPECT_TRUE(first);
  EXPECT_FALSE(owner->isTaskRunning(a));
  EXPECT_TRUE(owner->isTaskRunning(b));
  owner->stopTask(a);  // ended: harmless, and no other task answers to its handle
  owner->stopTask({});
  frames(2);
  EXPECT_FALSE(second);
  EXPECT_EQ(owner->runningTaskCount(), 1);
  owner->stopAllTasks();  // before the flags go out of scope
}

// The handle comes in by pointer because it does not exist until startTask returns. The first wait
// makes sure that it has been assigned before it is read.
engine::Task stopsItsOwnHandle(engine::Component* self, const engine::TaskHandle* own, Events* events) {
  co_await engine::nextFrame();
  self->stopTask(*own);
  events->push_back("runs on to its next wait");
  co_await engine::nextFrame();
  events->push_back("never");
}

TEST_F(TaskFixture, TaskStoppingItselfByHandleEndsAtItsNextWait) {
  engine::TaskHandle own;
  own = owner->startTask(stopsItsOwnHandle(owner, &own, &events));
  frames(3);
  EXPECT_EQ(events, (Events{"runs on to its next wait"}));
  EXPECT_EQ(owner->runningTaskCount(), 0);
  // A task that ends inside startTask still gets a handle, which names nothing running.
  const engine::TaskHandle done = owner->startTask([]() -> engine::Task { co_return; }());
  EXPECT_TRUE(done);
  EXPECT_FALSE(owner->isTaskRunning(done));
}

TEST_F(TaskFixture, HidingTheNodeStopsItsTasksForGood) {
  bool destroyed = false;
  long long resumedAt = -1;
  owner->startTask(waitForever(&destroyed));
  owner->startTask(waitSeconds(0.1f, &resumedAt));
  // The tasks are gone as soon as this call returns, with no frame in between.
  node->setActive(false);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(owner->runningTaskCount(), 0);
  node->setActive(true);
  // The 0.1 s wait would end after 6 frames, so 20 show that activating the node again does not
  // revive it.
  frames(20);
  EXPECT_EQ(resumedAt, -1);
}

TEST_F(TaskFixture, TasksOfADestroyedOwnerAreDropped) {
  bool destroyed = false;
  long long resumedAt = -1;
  owner->startTask(waitForever(&destroyed));
  owner->startTask(waitSeconds(0.05f, &resumedAt));
  node->destroy();
  frames(10);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(resumedAt, -1);
  // Asks the Runtime's task service, because the owner went away with its node and may not be used
  // any more.
  EXPECT_EQ(rt->tasks().count(), 0);
}

// Without the wait the exception leaves the body inside startTask, and with it during a later
// frame. Both paths have to be caught and logged.
engine::Task throwsAfter(bool wait) {
  if (wait) co_await engine::nextFrame();
  throw std::runtime_error("no such clip 'moo'");
}

TEST_F(TaskFixture, ThrowingTaskIsLoggedAndDropped) {
  Events lines;
  engine::log::setStderrEnabled(false);
  const int sink = engine::log::attach([&](std::string_view l) { lines.emplace_back(l); });
  owner->startTask(throwsAfter(false));
  owner->startTask(throwsAfter(true));
  // The first task threw at once and is already dropped, so only the waiting one counts.
  EXPECT_EQ(owner->runningTaskCount(), 1);
  frames(2);
  // The sink refers to a local list, so it is detached before that list goes away.
  engine::log::detach(sink);
  engine::log::setStderrEnabled(true);
  EXPECT_EQ(owner->runningTaskCount(), 0);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(l.rfind("Task: ", 0), 0u) << l;
    EXPECT_NE(l.find("[no such clip 'moo']"), std::string::npos) << l;
  }
}

engine::Task startsAnother(engine::Component* self, Events* events) {
  events->push_back("outer begins");
  // The list is passed as a parameter rather than captured. The closure is a temporary that dies
  // with this statement, while parameters are copied into the coroutine frame and outlive it.
  self->startTask([](Events* e) -> engine::Task {
    e->push_back("inner runs at once");
    co_await engine::nextFrame();
    e->push_back("inner resumed");
  }(events));
  events->push_back("outer goes on");
  co_await engine::nextFrame();
  events->push_back("outer resumed");
}

TEST_F(TaskFixture, TaskStartedFromATaskRunsAtOnceAndThenOnItsOwn) {
  owner->startTask(startsAnother(owner, &events));
  EXPECT_EQ(owner->runningTaskCount(), 2);
  frames(1);
  // The outer task resumes first: tasks resume in the order they were started, although the inner
  // one reached its wait earlier.
  EXPECT_EQ(events, (Events{"outer begins", "inner runs at once", "outer goes on", "outer resumed", "inner resumed"}));
  EXPECT_EQ(owner->runningTaskCount(), 0);
}

}  // namespace
