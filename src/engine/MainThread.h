#pragma once
// Hands work from other threads to the main thread: any thread posts a job, the frame loop
// runs the posted jobs in order at the start of each frame. Platform services that report
// from their own threads (ad networks, downloads) deliver every result this way.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  /// Any thread. `job` runs on the main thread in the next frame's delivery phase.
  void post(std::function<void()> job);
  /// Main thread only. Runs the jobs posted before this call, in order; a job posted while
  /// they run waits for the next call. A job that throws is logged and the rest still run.
  /// Returns how many ran.
  int drain();
  int pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> jobs_;
};

}  // namespace engine
