#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace velorin::common {

// An unbounded first-in-first-out queue between one producer thread and one consumer
// thread. `push` never blocks; `pop` waits while the queue is empty.
//
// Hand-over costs are kept off the per-item path. Items go into blocks of slots that the
// producer links up and the consumer frees; the producer publishes each item with one
// atomic store and takes no lock while the consumer is busy. A consumer that finds the
// queue empty sleeps until the next push wakes it: only that waking takes the lock. Items
// are meant to be batches of work (a page of messages), so a wake per item that finds the
// consumer asleep costs less than a consumer that looks again and again for the next one.
template <typename T>
class BlockingQueue {
 public:
  BlockingQueue() : _head(std::make_unique<Block>()), _tail(_head.get()) {}

  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Frees the blocks one by one rather than by a deep chain of destructors.
  ~BlockingQueue() {
    while (_head)
      _head = std::move(_head->next);
  }

  // Appends an item; for the one producer thread only.
  void push(T item) {
    if (_tailSlot == kBlockSize) {
      _tail->next = std::make_unique<Block>();
      _tail = _tail->next.get();
      _tailSlot = 0;
    }
    _tail->slots[_tailSlot++] = std::move(item);
    // Publishes the item (and any new block) to the consumer, then looks whether it sleeps.
    _published.store(++_pushed, std::memory_order_seq_cst);
    if (_asleep.load(std::memory_order_seq_cst)) wakeConsumer();
  }

  // Takes the next item; for the one consumer thread only.
  T pop() {
    if (_taken == _available) _available = waitForItems();
    if (_headSlot == kBlockSize) {
      _head = std::move(_head->next);
      _headSlot = 0;
    }
    ++_taken;
    return std::move(_head->slots[_headSlot++]);
  }

 private:
  static constexpr std::size_t kBlockSize = 512;

  struct Block {
    std::array<T, kBlockSize> slots;
    std::unique_ptr<Block> next;  // set by the producer before it publishes an item in it
  };

  // The count of published items once it exceeds the count taken.
  std::uint64_t waitForItems() {
    auto published = _published.load(std::memory_order_acquire);
    if (published != _taken) return published;
    std::unique_lock lock(_mutex);
    for (;;) {
      // Said before the last look, so that a push after that look sees it and wakes us.
      _asleep.store(true, std::memory_order_seq_cst);
      published = _published.load(std::memory_order_seq_cst);
      if (published != _taken) break;
      _ready.wait(lock);
    }
    _asleep.store(false, std::memory_order_relaxed);
    return published;
  }

  void wakeConsumer() {
    {
      // Taking the lock makes sure that a consumer which just decided to wait is waiting.
      const std::lock_guard lock(_mutex);
      _asleep.store(false, std::memory_order_relaxed);
    }
    _ready.notify_one();
  }

  // Consumer side.
  std::unique_ptr<Block> _head;
  std::size_t _headSlot = 0;
  std::uint64_t _taken = 0;
  std::uint64_t _available = 0;

  // Producer side.
  Block* _tail;
  std::size_t _tailSlot = 0;
  std::uint64_t _pushed = 0;

  // Shared.
  std::atomic<std::uint64_t> _published{0};
  std::atomic<bool> _asleep{false};
  std::mutex _mutex;
  std::condition_variable _ready;
};

}  // namespace velorin::common
