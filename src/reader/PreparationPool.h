#pragma once
// A small pool of threads for background spread preparation. Tasks start in the order they
// were submitted; tasks not yet started can be dropped (stale work is not finished).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brivell {

class TPreparationPool {
 public:
  // Threads: how many tasks may run at once (at least 1).
  explicit TPreparationPool(int Threads);
  // Drops the tasks not yet started and waits for the running ones.
  ~TPreparationPool();
  TPreparationPool(const TPreparationPool&) = delete;
  TPreparationPool& operator=(const TPreparationPool&) = delete;

  // Queues a task. Tasks must not throw (an escaping exception is swallowed).
  void Submit(std::function<void()> Task);
  // Drops every task that has not started.
  void CancelPending();
  // Waits until every queued task has run and none is running; drops nothing. Tasks
  // submitted meanwhile (by other threads) are waited for too.
  void Drain();

 private:
  void Run();

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<std::function<void()>> FQueue;
  size_t FRunning = 0;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace brivell
