#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>

#include "analysis/category_workers.h"
#include "analysis/chat_message.h"
#include "common/text_arena.h"

namespace velorin::analysis {

// Hands an analysis's comments to its category workers a page at a time: one batch per page
// of comments, which every worker shares, with a queue entry per batch rather than per
// comment. A batch carries copies of its comments' two texts, packed in memory of its own:
// the workers read those few dense bytes rather than records spread over the page, and the
// page stays with the reading thread, which frees it and builds the next pages in memory no
// other core has touched.
//
// Each batch holds one of kPagesInFlight places until the last worker lets it go; a new
// page waits for a free place, so a reader faster than its workers never piles the chat up
// in memory. Only the thread that reads the comments calls it.
class PageBatches {
 public:
  static constexpr std::ptrdiff_t kPagesInFlight = 16;

  // With `withOffsets` each batch also carries its messages' offsets (for workers that count
  // the activity). `stopRequested` is asked while waiting for a place.
  PageBatches(CategoryWorkers& workers, bool withOffsets, std::function<bool()> stopRequested);
  PageBatches(const PageBatches&) = delete;
  PageBatches& operator=(const PageBatches&) = delete;

  // Whether a batch is being filled.
  bool filling() const { return _batch != nullptr; }
  // Hands the batch being filled over and starts the batch of a page of at most `size`
  // comments, once a place is free. False when asked to stop meanwhile; nothing is being
  // filled then. Throws WorkerFailure when a worker failed, as it takes nothing more and
  // the places of the batches in its queue never come back.
  bool startPage(std::size_t size);
  // Adds a message to the batch being filled, with copies of its texts.
  void add(const MessageText& message, std::int64_t offset) {
    auto& texts = _texts->texts;
    _batch->messages.push_back(
        {texts.copy(message.created_at), {texts.copy(message.message.body)}});
    if (_withOffsets) _batch->offsets.push_back(offset);
  }
  // Hands the batch being filled over, if any (see CategoryWorkers::handOver).
  void handOver();

 private:
  using Places = std::counting_semaphore<kPagesInFlight>;

  // The texts of one batch, holding its place until the last worker lets the batch go.
  struct Texts {
    explicit Texts(std::shared_ptr<Places> places) : places(std::move(places)) {}
    ~Texts() { places->release(); }
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

    std::shared_ptr<Places> places;
    common::TextArena texts;
  };

  CategoryWorkers& _workers;
  const bool _withOffsets;
  const std::function<bool()> _stopRequested;
  const std::shared_ptr<Places> _places;
  std::shared_ptr<CategoryWorkers::Batch> _batch;
  std::shared_ptr<Texts> _texts;  // of `_batch`
};

}  // namespace velorin::analysis
