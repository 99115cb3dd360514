#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace velorin::common {

// An unbounded first-in-first-out queue between one producer thread and one consumer
// thread. `push` never blocks; `pop` waits while the queue is empty. The consumer takes
// everything that is waiting in one hold of the lock and then works through it without
// locking, so a busy producer and consumer meet at the lock once per batch, not per item.
template <typename T>
class BlockingQueue {
 public:
  void push(T item) {
    bool wake = false;
    {
      const std::lock_guard lock(_mutex);
      _waiting.push_back(std::move(item));
      wake = std::exchange(_consumerAsleep, false);
    }
    if (wake) _ready.notify_one();
  }

  // Takes the next item; for the one consumer thread only.
  T pop() {
    if (_next == _taken.size()) takeWaiting();
    return std::move(_taken[_next++]);
  }

 private:
  void takeWaiting() {
    _taken.clear();
    _next = 0;
    std::unique_lock lock(_mutex);
    while (_waiting.empty()) {
      _consumerAsleep = true;
      _ready.wait(lock);
    }
    _consumerAsleep = false;
    _taken.swap(_waiting);
  }

  std::mutex _mutex;
  std::condition_variable _ready;
  std::vector<T> _waiting;       // guarded by _mutex
  bool _consumerAsleep = false;  // guarded by _mutex
  std::vector<T> _taken;         // the consumer's batch
  std::size_t _next = 0;         // the consumer's position in it
};

}  // namespace velorin::common
