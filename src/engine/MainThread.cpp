/*
 * Collects jobs under a mutex; drain swaps them into a local batch and runs that unlocked, so a
 * running job can post again without deadlock.
 */
#include "engine/MainThread.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace engine {

void MainThreadQueue::post(std::function<void()> job) {
  // Invoking an empty function would throw in drain, so it is dropped here.
  if (!job) return;
  const std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

int MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    const std::lock_guard lock(mutex_);
    batch.swap(jobs_);
  }
  for (auto& job : batch) {
    try {
      job();
    } catch (const std::exception& e) {
      log::write("MainThread", std::string("a posted job failed [") + e.what() + "]");
    } catch (...) {
      log::write("MainThread", "a posted job failed [unknown exception]");
    }
  }
  return static_cast<int>(batch.size());
}

int MainThreadQueue::pending() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size());
}

}  // namespace engine
