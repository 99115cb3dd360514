#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace velorin::common {

// An unbounded first-in-first-out queue between one producer thread and one consumer
// thread. `push` never blocks; `pop` waits while the queue is empty.
//
// Hand-over costs are kept off the per-item path: the consumer takes everything that is
// waiting in one hold of the lock and works through it without locking. When the queue runs
// dry the consumer first dozes, looking again every kDoze, so that a busy producer need not
// wake it for every item (it wakes a dozing consumer once kWakeBatch items wait); after
// kDozes empty looks it sleeps until the next push wakes it.
template <typename T>
class BlockingQueue {
 public:
  static constexpr std::size_t kWakeBatch = 256;
  static constexpr std::chrono::milliseconds kDoze{1};
  static constexpr int kDozes = 50;

  void push(T item) {
    bool wake = false;
    {
      const std::lock_guard lock(_mutex);
      _waiting.push_back(std::move(item));
      wake = _consumer == Consumer::kAsleep ||
             (_consumer == Consumer::kDozing && _waiting.size() >= kWakeBatch);
      if (wake) _consumer = Consumer::kAwake;
    }
    if (wake) _ready.notify_one();
  }

  // Takes the next item; for the one consumer thread only.
  T pop() {
    if (_next == _taken.size()) takeWaiting();
    return std::move(_taken[_next++]);
  }

 private:
  enum class Consumer { kAwake, kDozing, kAsleep };

  void takeWaiting() {
    _taken.clear();
    _next = 0;
    std::unique_lock lock(_mutex);
    for (int dozes = 0; _waiting.empty() && dozes < kDozes; ++dozes) {
      _consumer = Consumer::kDozing;
      _ready.wait_for(lock, kDoze);
    }
    while (_waiting.empty()) {
      _consumer = Consumer::kAsleep;
      _ready.wait(lock);
    }
    _consumer = Consumer::kAwake;
    _taken.swap(_waiting);
  }

  std::mutex _mutex;
  std::condition_variable _ready;
  std::vector<T> _waiting;                // guarded by _mutex
  Consumer _consumer = Consumer::kAwake;  // guarded by _mutex
  std::vector<T> _taken;                  // the consumer's batch
  std::size_t _next = 0;                  // the consumer's position in it
};

}  // namespace velorin::common
