/*
 * Runs queued tasks on a fixed set of threads that all wait on one lock-guarded deque. Run takes
 * tasks in submission order and counts them in FRunning while they run. It signals FIdle once the
 * queue is empty and nothing runs, which is what Drain waits for. CancelPending and the destructor
 * only clear tasks not yet started; the destructor then sets FStopping so the workers return
 * instead of waiting.
 */
#include "reader/PreparationPool.h"

#include <algorithm>

namespace brivell {

TPreparationPool::TPreparationPool(int Threads) {
  const int n = std::max(1, Threads);
  for (int i = 0; i < n; ++i) FThreads.emplace_back([this] { Run(); });
}

TPreparationPool::~TPreparationPool() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FQueue.clear();
    FStopping = true;
  }
  FWake.notify_all();
  for (auto& t : FThreads) t.join();
}

void TPreparationPool::Submit(std::function<void()> Task) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FQueue.push_back(std::move(Task));
  }
  FWake.notify_one();
}

void TPreparationPool::CancelPending() {
  std::lock_guard<std::mutex> guard(FLock);
  FQueue.clear();
  // With nothing running, clearing the queue alone makes Drain's condition true, so a waiting
  // Drain is woken here.
  if (FRunning == 0) FIdle.notify_all();
}

void TPreparationPool::Drain() {
  std::unique_lock<std::mutex> lock(FLock);
  FIdle.wait(lock, [this] { return FQueue.empty() && FRunning == 0; });
}

void TPreparationPool::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      // After a wake, an empty queue can only mean FStopping, since the destructor cleared the
      // queue first; pending tasks never run.
      if (FQueue.empty()) return;  // stopping
      task = std::move(FQueue.front());
      FQueue.pop_front();
      ++FRunning;
    }
    try {
      task();
    } catch (...) {
      // Background work hands nothing back, not even its failure.
    }
    task = nullptr;  // release what the task held before reporting idle
    {
      std::lock_guard<std::mutex> guard(FLock);
      --FRunning;
      if (FRunning == 0 && FQueue.empty()) FIdle.notify_all();
    }
  }
}

}  // namespace brivell
