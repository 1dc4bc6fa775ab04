#pragma once
// Frame tasks: C++20 coroutines advanced by the runtime once per frame.
//
//   engine::Task Manager::HideMilk() {
//     co_await engine::seconds(0.5f);   // scaled game time
//     ...
//   }
//   startTask(HideMilk());
//
// A task runs synchronously up to its first co_await. Waits: seconds(s) (resumes in the first
// frame whose game time has reached the start time + s), nextFrame(), endOfFrame() (after
// rendering, so a screen capture sees the finished frame), until(predicate).
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>  // the browser build's libc++ keeps them there
#endif
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

class Component;

class Task {
 public:
  enum class Wait { None, Seconds, NextFrame, EndOfFrame, Until };

  struct promise_type {
    Wait wait = Wait::None;
    double resumeAtTime = 0;  // game time, for Wait::Seconds
    std::function<bool()> predicate;
    long long frameQueued = 0;  // the frame in which the wait began
    std::exception_ptr error;

    Task get_return_object() { return Task(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool done() const { return !handle_ || handle_.done(); }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

/// Names one started task, so its owner can stop it alone. Never reused: a handle of a task
/// that has ended stays harmless (stopping it does nothing). Empty: no task.
struct TaskHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TaskHandle&) const = default;
};

namespace detail {
struct WaitAwaiter {
  Task::Wait wait;
  float seconds = 0;
  std::function<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h);  // records the wait on the promise
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `s` seconds of scaled game time.
inline detail::WaitAwaiter seconds(float s) { return {Task::Wait::Seconds, s, {}}; }
inline detail::WaitAwaiter nextFrame() { return {Task::Wait::NextFrame, 0, {}}; }
inline detail::WaitAwaiter endOfFrame() { return {Task::Wait::EndOfFrame, 0, {}}; }
/// Checked once per frame in the task phase; resumes the first time it answers true.
/// A lambda written inside `co_await until(...)` must not capture owners (a shared_ptr, a
/// string): gcc 12 destroys its captures twice. Capture pointers or references instead.
inline detail::WaitAwaiter until(std::function<bool()> done) { return {Task::Wait::Until, 0, std::move(done)}; }

/// Owns the running tasks of all components; driven by the runtime's frame loop.
class TaskScheduler {
 public:
  TaskScheduler();
  ~TaskScheduler();
  /// Resumes `task` now up to its first wait; keeps it if it did not finish. The handle is
  /// empty only for an empty task.
  TaskHandle start(Component& owner, Task task);
  /// Stops `task` if it is still running and belongs to `owner`; a task may stop itself.
  void stop(const Component& owner, TaskHandle task);
  void stopAll(const Component& owner);
  bool isRunning(TaskHandle task) const;
  int count(const Component& owner) const;
  int count() const;
  /// Task phase: resumes Seconds / NextFrame / Until waits that are over.
  void resumeFrameWaits(double gameTime, long long frame);
  /// After rendering: resumes EndOfFrame waits.
  void resumeEndOfFrame(long long frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
