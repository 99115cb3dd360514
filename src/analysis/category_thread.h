#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/activity_counter.h"
#include "analysis/burst_detector.h"
#include "analysis/chat_message.h"
#include "analysis/emote_category.h"
#include "analysis/range_list.h"
#include "common/blocking_queue.h"

namespace velorin::analysis {

// Messages handed to a worker in one piece, in order. `owner` keeps alive what they refer
// to: an analysis job hands over the comments of a replay page together, as views of their
// texts, which the owner holds.
template <typename Message>
struct MessageBatch {
  std::shared_ptr<const void> owner;
  std::vector<Message> messages;
  // Each message's seconds into the VOD, when the workers count emote messages.
  std::vector<std::int64_t> offsets;
};

// A category worker: one thread that runs the burst detector of one category over the chat
// messages of one analysis job, taken in order from its queue. The job hands every message
// to every worker (the same immutable batch to all), a batch at a time, and closes each
// queue with the end marker, a null pointer. A queue entry per batch, not per message, keeps
// the hand-over off the per-message path.
//
// Failure: when a time text that the detector needs does not read as a date and time (or
// anything else stops the detector), the worker stops at once. It records why
// (`failureReason`), raises `failed` and ends its thread without setting `finished`.
// The owner can poll `failed` while dispatching and stop feeding it; a failed worker drops
// whatever it is still handed. The owner always sends the end marker and joins, as for a
// healthy worker, so it never waits on a failed one; after the join it reads `finished`,
// `failed` and `failureReason`, and a failed worker's ranges come from a partial pass.
template <ChatMessage Message>
class CategoryThread {
 public:
  using MessagePtr = std::shared_ptr<const Message>;
  using BatchPtr = std::shared_ptr<const MessageBatch<Message>>;

  // The thread is not started yet. Reads the emotes of `category` and records the ranges in
  // it.
  template <typename Category>
  requires std::derived_from<Category, EmoteCategory> && std::derived_from<Category, RangeSink>
  explicit CategoryThread(Category& category) : CategoryThread(category, category) {}
  // Reads the emotes of `emotes` and records the ranges in `ranges`, which must outlive the
  // worker (an analysis job keeps a range list per worker).
  CategoryThread(const EmoteCategory& emotes, RangeSink& ranges)
      : _category(emotes), _ranges(ranges) {}

  // A worker still running is sent the end marker and joined.
  ~CategoryThread() {
    if (_thread.joinable()) {
      addToQueue(nullptr);
      _thread.join();
    }
  }

  CategoryThread(const CategoryThread&) = delete;
  CategoryThread& operator=(const CategoryThread&) = delete;

  void start() {
    _thread = std::thread([this] { run(); });
  }

  void join() {
    if (_thread.joinable()) _thread.join();
  }

  // From the next batch on, counts each emote message that the detector finds in `counts`,
  // at the message's offset, which every batch then carries. Called before handing on the
  // batch; `counts` must outlive the worker.
  void countEmoteMessages(ActivityCounter::CategoryCounts& counts) { _emoteCounts = &counts; }

  // Appends a copy of a message, or with null the end marker; never blocks.
  void addToQueue(MessagePtr message) {
    if (!message) return _messageQueue.push(nullptr);
    const Message copy = *message;
    addBatch(std::make_shared<const MessageBatch<Message>>(
        MessageBatch<Message>{std::move(message), {copy}, {}}));
  }

  // Appends several messages at once, in their order; never blocks.
  void addBatch(BatchPtr batch) {
    if (failed()) return;
    _messageQueue.push(std::move(batch));
  }

  // The next batch (null: the end marker), waiting while the queue is empty.
  BatchPtr popFromQueue() { return _messageQueue.pop(); }

  // The detector loop, the thread's body: runs until the end marker or a failure.
  void run() {
    try {
      BurstDetector detector(_category, _ranges);
      while (const auto batch = popFromQueue()) {
        const auto& messages = batch->messages;
        for (std::size_t i = 0; i < messages.size(); ++i) {
          const Message& message = messages[i];
          if (!detector.handle(textOf(message.created_at), textOf(message.message.body))) {
            return stop(detector.failure());
          }
          if (_emoteCounts && detector.tookEmoteMessage())
            _emoteCounts->count(batch->offsets.at(i));
        }
      }
      _finished.store(true, std::memory_order_release);
    } catch (const std::exception& error) {
      stop(error.what());
    }
  }

  // True once the worker took the end marker, just before its thread ended.
  bool finished() const { return _finished.load(std::memory_order_acquire); }

  // True once the worker stopped without finishing; may be polled while it runs.
  bool failed() const { return _failed.load(std::memory_order_acquire); }

  // Why the worker failed; read it once `failed` is true (or after the join).
  const std::string& failureReason() const { return _failureReason; }

 private:
  void stop(std::string reason) {
    _failureReason = std::move(reason);
    _failed.store(true, std::memory_order_release);
  }

  common::BlockingQueue<BatchPtr> _messageQueue;
  const EmoteCategory& _category;
  RangeSink& _ranges;
  // Set by the owner before the batches it counts; read by the thread after their hand-over.
  ActivityCounter::CategoryCounts* _emoteCounts = nullptr;
  std::atomic<bool> _finished{false};
  std::atomic<bool> _failed{false};
  std::string _failureReason;  // written once, before `_failed` is raised
  std::thread _thread;
};

}  // namespace velorin::analysis
