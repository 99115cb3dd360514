#pragma once

#include <array>
#include <atomic>
#include <chrono>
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
// atomic store and takes no lock. When the queue runs dry the consumer first dozes, looking
// again every kDoze, so that a busy producer need not wake it for every item (it wakes a
// dozing consumer once kWakeBatch items wait); after kDozes empty looks it sleeps until the
// next push wakes it. Only waking takes the lock.
template <typename T>
class BlockingQueue {
 public:
  static constexpr std::size_t kWakeBatch = 256;
  static constexpr std::chrono::milliseconds kDoze{1};
  static constexpr int kDozes = 50;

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
    const auto pushed = ++_pushed;
    // Publishes the item (and any new block) to the consumer, then looks whether it waits.
    _published.store(pushed, std::memory_order_seq_cst);
    const auto consumer = _consumer.load(std::memory_order_seq_cst);
    if (consumer == Consumer::kAsleep ||
        (consumer == Consumer::kDozing &&
         pushed - _dozingFrom.load(std::memory_order_relaxed) >= kWakeBatch)) {
      wakeConsumer();
    }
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

  enum class Consumer : std::uint8_t { kAwake, kDozing, kAsleep };

  // The count of published items once it exceeds the count taken.
  std::uint64_t waitForItems() {
    auto published = _published.load(std::memory_order_acquire);
    if (published != _taken) return published;
    std::unique_lock lock(_mutex);
    for (int dozes = 0;; ++dozes) {
      const bool asleep = dozes >= kDozes;
      _dozingFrom.store(_taken, std::memory_order_relaxed);
      _consumer.store(asleep ? Consumer::kAsleep : Consumer::kDozing, std::memory_order_seq_cst);
      published = _published.load(std::memory_order_seq_cst);
      if (published != _taken) break;
      if (asleep) {
        _ready.wait(lock);
      } else {
        _ready.wait_for(lock, kDoze);
      }
    }
    _consumer.store(Consumer::kAwake, std::memory_order_seq_cst);
    return published;
  }

  void wakeConsumer() {
    {
      // Taking the lock makes sure that a consumer which just decided to wait is waiting.
      const std::lock_guard lock(_mutex);
      _consumer.store(Consumer::kAwake, std::memory_order_seq_cst);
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
  std::atomic<Consumer> _consumer{Consumer::kAwake};
  std::atomic<std::uint64_t> _dozingFrom{0};
  std::mutex _mutex;
  std::condition_variable _ready;
};

}  // namespace velorin::common
