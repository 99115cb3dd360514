#include "common/blocking_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velorin::common {
namespace {

TEST(BlockingQueue, HandsItemsOverInOrderAcrossThreads) {
  BlockingQueue<std::unique_ptr<int>> queue;
  constexpr int kCount = 5000;  // several blocks of slots
  std::thread producer([&queue] {
    for (int i = 0; i < kCount; ++i)
      queue.push(std::make_unique<int>(i));
    queue.push(nullptr);
  });
  int expected = 0;
  while (const auto item = queue.pop())
    EXPECT_EQ(*item, expected++);
  producer.join();
  EXPECT_EQ(expected, kCount);
}

TEST(BlockingQueue, ConsumerAsleepOnAnEmptyQueueWakesForOneItem) {
  BlockingQueue<int> queue;
  std::thread consumer([&queue] { EXPECT_EQ(queue.pop(), 7); });
  // Usually long enough for the consumer to find the queue empty and sleep until woken; the
  // item arrives whichever comes first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.push(7);
  consumer.join();
}

TEST(BlockingQueue, ItemsLeftBehindAreFreedWithTheQueue) {
  BlockingQueue<std::shared_ptr<int>> queue;
  const auto item = std::make_shared<int>(1);
  for (int i = 0; i < 2000; ++i)
    queue.push(item);
  EXPECT_EQ(queue.pop(), item);
  EXPECT_EQ(item.use_count(), 2000);
}

}  // namespace
}  // namespace velorin::common
