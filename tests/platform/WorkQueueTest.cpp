#include "platform/common/WorkQueue.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

namespace {

// SDL keeps the text of a thread's last error until the thread lets it go; a worker that
// ended holding it would leak it (LeakSanitizer finds that as the test process ends).
TEST(WorkQueueTest, AWorkersSdlErrorTextGoesWithTheWorker) {
  std::string seen;
  {
    platform::WorkQueue queue(2);
    queue
        .submit([&seen] {
          SDL_SetError("no such picture");
          seen = SDL_GetError();
        })
        .wait();
  }
  EXPECT_EQ(seen, "no such picture");
}

}  // namespace
