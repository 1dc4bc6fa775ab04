#include "platform/common/WorkQueue.h"

#include <algorithm>

#include <SDL.h>

namespace platform {

namespace {
// A browser page has threads only under cross-origin isolation, which the page does without.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHaveThreads = false;
#else
constexpr bool kHaveThreads = true;
#endif
}  // namespace

WorkQueue::WorkQueue(unsigned threads) {
  if (!kHaveThreads) return;
  // Eight cores clamp to 5, giving 4 workers; an unknown count of 0 gives 1.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() {
  // Outlives the locked block, so the dropped jobs' captures are destroyed without the mutex held.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

WorkQueue& WorkQueue::shared() {
  static WorkQueue queue;
  return queue;
}

void WorkQueue::push(std::function<void()> job, bool urgent) {
  if (workers_.empty()) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (urgent) jobs_.push_front(std::move(job));
    else jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkQueue::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  // What SDL keeps for a thread (the text of its last error) is let go by SDL's own threads as
  // they end; a thread of ours has to ask.
  SDL_TLSCleanup();
}

}  // namespace platform
