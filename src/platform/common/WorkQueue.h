#pragma once
// A few worker threads for the platform's slow, self-contained jobs (decoding pictures and
// sounds) so that they run beside the main thread and beside each other. Jobs touch no
// library state that belongs to the main thread (renderer, AL context, log): they take their
// inputs by value and hand their result back through the future.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

/// The longest the frame waits on the main thread for a worker's result (about three frames);
/// past it the frame goes on without it, and takes it in a later frame.
inline constexpr std::chrono::milliseconds kMaxFrameWait{50};

class WorkQueue {
 public:
  /// `threads` workers; 0 picks one fewer than the machine's cores, at least 1 and at most 4.
  /// Where the platform has no threads (a browser page) there are none, and each job runs
  /// inside submit().
  explicit WorkQueue(unsigned threads = 0);
  /// Lets the running jobs finish and joins the workers; jobs not started are dropped (their
  /// futures report a broken promise).
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  /// The process's queue, started on first use.
  static WorkQueue& shared();

  /// Runs `job` on a worker; the future holds its result (or its exception). An `urgent` job
  /// (something the frame being drawn waits for) goes ahead of the others; the rest run in the
  /// order given when there is one worker.
  template <class Job>
  std::future<std::invoke_result_t<Job>> submit(Job job, bool urgent = false) {
    using Result = std::invoke_result_t<Job>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    push([task] { (*task)(); }, urgent);
    return result;
  }

  unsigned threadCount() const { return static_cast<unsigned>(workers_.size()); }

 private:
  void push(std::function<void()> job, bool urgent);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform
