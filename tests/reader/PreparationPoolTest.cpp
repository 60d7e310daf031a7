#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "reader/PreparationPool.h"

namespace brivell {
namespace {

// Drain lets every queued task run; CancelPending drops what has not started. One thread
// and a first task that holds it make sure the others are still queued when asked.
TEST(PreparationPoolTest, DrainRunsEverythingCancelDropsWhatWaits) {
  struct Case {
    const char* name;
    bool cancel;
    int expected;
  };
  const Case cases[] = {{"drain", false, 6}, {"cancel then drain", true, 1}};
  for (const auto& c : cases) {
    TPreparationPool pool(1);
    std::atomic<bool> release{false}, started{false};
    std::atomic<int> ran{0};
    pool.Submit([&] {
      started = true;
      while (!release) std::this_thread::yield();
      ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.Submit([&] { ++ran; });
    while (!started) std::this_thread::yield();
    if (c.cancel) pool.CancelPending();
    release = true;
    pool.Drain();
    EXPECT_EQ(ran.load(), c.expected) << c.name;
  }
}

TEST(PreparationPoolTest, DrainWaitsForTasksQueuedByTasks) {
  TPreparationPool pool(2);
  std::atomic<int> ran{0};
  pool.Submit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pool.Submit([&] { ++ran; });
    ++ran;
  });
  pool.Drain();
  EXPECT_EQ(ran.load(), 2);
}

TEST(PreparationPoolTest, AThrowingTaskDoesNotStopThePool) {
  TPreparationPool pool(1);
  std::atomic<int> ran{0};
  pool.Submit([] { throw std::runtime_error("failed page"); });
  pool.Submit([&] { ++ran; });
  pool.Drain();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace brivell
