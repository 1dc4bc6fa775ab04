// Results from other threads reach the main thread through the queue the frame loop drains.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Runtime.h"
#include "support/TestSupport.h"

TEST(MainThreadTest, JobsPostedFromAnotherThreadRunInOrderOnTheMainThreadAtTheNextFrame) {
  testsupport::LogLines log;
  engine::Runtime rt(engine::RuntimeConfig{});
  const auto main = std::this_thread::get_id();
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  // The worker gets its own handle to the queue, taken on the main thread before the worker
  // starts.
  std::thread worker([&, queue = rt.mainThread()] {
    for (int i = 1; i <= 3; ++i)
      queue->post([&, i] {
        ran.push_back(i);
        threads.push_back(std::this_thread::get_id());
        // Job 2 throws after recording itself, so finding 3 in the list proves that a failed job
        // does not stop the ones behind it.
        if (i == 2) throw std::runtime_error("boom");
      });
  });
  // After the join all three jobs are queued, and the vectors can be read without a lock.
  worker.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs on the posting thread";
  rt.mainThread()->post([&] { rt.mainThread()->post([&] { ran.push_back(4); }); });
  rt.runFrame(1.0f / 60);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  for (const auto& id : threads) EXPECT_EQ(id, main);
  EXPECT_TRUE(log.contains("MainThread: a posted job failed [boom]"));
  rt.runFrame(1.0f / 60);
  EXPECT_EQ(ran.back(), 4) << "a job posted while the queue drains waits for the next frame";
}
