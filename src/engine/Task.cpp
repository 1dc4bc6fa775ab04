#include "engine/Task.h"

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Guard.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {
namespace {

// Game time is summed from float deltas: 30 frames of 1/60 s may land a hair under 0.5 s.
// Anything this close to the resume time counts as reached (far below one frame).
constexpr double kTimeTolerance = 1e-5;

// While a phase runs, waits begin at the phase's own clock; otherwise at the runtime's.
struct PhaseClock {
  bool active = false;
  double time = 0;
  long long frame = 0;
};
thread_local PhaseClock phaseClock;

struct ClockScope {
  PhaseClock saved = phaseClock;
  ClockScope(double time, long long frame) { phaseClock = {true, time, frame}; }
  ~ClockScope() { phaseClock = saved; }
};

}  // namespace

void detail::WaitAwaiter::await_suspend(Task::Handle h) {
  Task::promise_type& p = h.promise();
  double now = 0;
  long long frame = 0;
  if (phaseClock.active) {
    now = phaseClock.time;
    frame = phaseClock.frame;
  } else if (const Runtime* rt = Runtime::current()) {
    now = rt->time();
    frame = rt->frameCount();
  }
  p.wait = wait;
  p.frameQueued = frame;
  p.resumeAtTime = now + (std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
  p.predicate = std::move(predicate);
}

struct TaskScheduler::Impl {
  struct Entry {
    Task::Handle handle;   // null once destroyed
    std::uint64_t id = 0;  // what a TaskHandle names
    const Component* key;  // identity for stopAll/count, never dereferenced
    Ref<Component> owner;  // liveness
    bool running = false;  // its frame is on the stack: destroy after it suspends
    bool stopped = false;
  };

  std::vector<Entry> entries;
  std::uint64_t nextId = 1;
  int phaseDepth = 0;
  bool someDestroyed = false;  // an empty entry waits for compact()

  bool isLive(const Entry& e) const { return e.handle && !e.stopped && e.owner; }

  void destroy(Entry& e) {
    if (!e.handle) return;
    someDestroyed = true;
    Task::Handle h = std::exchange(e.handle, {});  // not const: an older libc++'s destroy() is not
    h.destroy();                                   // locals' destructors may call back into the scheduler
  }

  // Resumes entry `index` once; afterwards drops it if it finished, failed or was stopped.
  void resume(std::size_t index) {
    Task::Handle h = entries[index].handle;
    entries[index].running = true;
    h.promise().wait = Task::Wait::None;
    h.promise().predicate = nullptr;
    h.resume();
    // `entries` may have grown while the task ran; index still names the same entry.
    Entry& e = entries[index];
    e.running = false;
    if (h.done()) {
      if (const auto error = h.promise().error) report(e, error);
      destroy(e);
    } else if (e.stopped) {
      destroy(e);
    } else if (h.promise().wait == Task::Wait::None) {
      // Suspended on an awaiter that is not ours: nothing would ever resume it.
      log::write("Task", "task of '" + ownerName(e) + "' suspended without a frame wait; dropped");
      destroy(e);
    }
  }

  static std::string ownerName(const Entry& e) { return e.owner ? e.owner->displayName() : "(destroyed component)"; }

  static void report(const Entry& e, const std::exception_ptr& error) {
    log::write("Task", "task of '" + ownerName(e) + "' failed [" + describeException(error) + "]");
  }

  // Drops destroyed entries; only between phases, when no index is held. Tasks of a dead
  // owner are destroyed by the next phase that meets them.
  void compact() {
    if (phaseDepth > 0 || !someDestroyed) return;
    someDestroyed = false;
    std::erase_if(entries, [](const Entry& e) { return !e.handle; });
  }

  template <class Ready>
  void runPhase(double time, long long frame, Ready ready) {
    const ClockScope clock(time, frame);
    ++phaseDepth;
    // Only tasks already waiting when the phase began; a wait begun inside the phase is
    // for a later one.
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!entries[i].handle || entries[i].running) continue;
      if (!entries[i].owner || entries[i].stopped) {
        destroy(entries[i]);
        continue;
      }
      // A condition may start tasks (growing `entries`), so entries[i] is fetched anew after it.
      std::string failure;
      bool go = false;
      try {
        go = ready(entries[i].handle.promise());
      } catch (const std::exception& ex) {
        failure = ex.what();
      } catch (...) {
        failure = "unknown exception";
      }
      if (!failure.empty()) {
        log::write("Task", "wait condition of a task of '" + ownerName(entries[i]) + "' failed [" + failure + "]");
        destroy(entries[i]);
        continue;
      }
      if (go && entries[i].handle && !entries[i].stopped) resume(i);
    }
    --phaseDepth;
    compact();
  }
};

TaskScheduler::TaskScheduler() : impl_(std::make_unique<Impl>()) {}

TaskScheduler::~TaskScheduler() {
  ++impl_->phaseDepth;  // no compaction while destroying
  for (std::size_t i = 0; i < impl_->entries.size(); ++i) impl_->destroy(impl_->entries[i]);
}

TaskHandle TaskScheduler::start(Component& owner, Task task) {
  Task::Handle h = task.release();
  if (!h) return {};
  const TaskHandle handle{impl_->nextId++};
  if (h.done()) {
    h.destroy();
    return handle;
  }
  impl_->entries.push_back({h, handle.id, &owner, Ref<Component>(&owner)});
  const std::size_t index = impl_->entries.size() - 1;
  ++impl_->phaseDepth;  // a task started from another task must not move entries under it
  impl_->resume(index);
  --impl_->phaseDepth;
  impl_->compact();
  return handle;
}

void TaskScheduler::stop(const Component& owner, TaskHandle task) {
  if (!task) return;
  ++impl_->phaseDepth;
  for (Impl::Entry& e : impl_->entries) {
    if (e.id != task.id) continue;
    if (e.key == &owner && e.handle) {
      e.stopped = true;
      if (!e.running) impl_->destroy(e);  // a running task is destroyed once it suspends
    }
    break;
  }
  --impl_->phaseDepth;
  impl_->compact();
}

void TaskScheduler::stopAll(const Component& owner) {
  ++impl_->phaseDepth;
  for (std::size_t i = 0; i < impl_->entries.size(); ++i) {
    Impl::Entry& e = impl_->entries[i];
    if (e.key != &owner || !e.handle) continue;
    e.stopped = true;
    if (!e.running) impl_->destroy(e);
  }
  --impl_->phaseDepth;
  impl_->compact();
}

bool TaskScheduler::isRunning(TaskHandle task) const {
  if (!task) return false;
  for (const auto& e : impl_->entries)
    if (e.id == task.id) return impl_->isLive(e);
  return false;
}

int TaskScheduler::count(const Component& owner) const {
  int n = 0;
  for (const auto& e : impl_->entries)
    if (e.key == &owner && impl_->isLive(e)) ++n;
  return n;
}

int TaskScheduler::count() const {
  int n = 0;
  for (const auto& e : impl_->entries)
    if (impl_->isLive(e)) ++n;
  return n;
}

void TaskScheduler::resumeFrameWaits(double gameTime, long long frame) {
  impl_->runPhase(gameTime, frame, [&](Task::promise_type& p) {
    switch (p.wait) {
      case Task::Wait::Seconds: return gameTime + kTimeTolerance >= p.resumeAtTime;
      case Task::Wait::NextFrame: return frame > p.frameQueued;
      case Task::Wait::Until: return !p.predicate || p.predicate();
      case Task::Wait::EndOfFrame:
      case Task::Wait::None: return false;
    }
    return false;
  });
}

void TaskScheduler::resumeEndOfFrame(long long frame) {
  const double time = Runtime::current() ? Runtime::current()->time() : phaseClock.time;
  impl_->runPhase(time, frame,
                  [&](Task::promise_type& p) { return p.wait == Task::Wait::EndOfFrame && frame >= p.frameQueued; });
}

}  // namespace engine
