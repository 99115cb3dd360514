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

// Hands an analysis's comments to its category workers a few pages at a time: one batch
// per kBatchMessages messages or so (the pages that fill it, whole), which every worker
// shares, with a queue entry per batch rather than per comment or per page: each hand-over
// may wake four sleeping workers, a cost paid per batch. A batch carries copies of its
// comments' two texts, packed in memory of its own: the workers read those few dense bytes
// rather than records spread over the pages, and the pages stay with the reading thread,
// which frees them and builds the next ones in memory no other core has touched.
//
// Each batch holds one of kPagesInFlight places until the last worker lets it go; a new
// batch waits for a free place, so a reader faster than its workers never piles the chat up
// in memory. Only the thread that reads the comments calls it.
class PageBatches {
 public:
  static constexpr std::ptrdiff_t kPagesInFlight = 16;
  // A batch is handed over at the first page that begins once it holds this many messages.
  static constexpr std::size_t kBatchMessages = 1024;

  // With `withOffsets` each batch also carries its messages' offsets (for workers that count
  // the activity). `stopRequested` is asked while waiting for a place.
  PageBatches(CategoryWorkers& workers, bool withOffsets, std::function<bool()> stopRequested);
  PageBatches(const PageBatches&) = delete;
  PageBatches& operator=(const PageBatches&) = delete;

  // Whether a batch is being filled.
  bool filling() const { return _batch != nullptr; }
  // Makes room for a page of at most `size` comments: in the batch being filled while it
  // holds fewer than kBatchMessages messages, else in a new batch, once a place is free (the
  // full one is handed over). False when asked to stop meanwhile; nothing is being filled
  // then. Throws WorkerFailure when a worker failed, as it takes nothing more and the places
  // of the batches in its queue never come back.
  bool startPage(std::size_t size);
  // Adds a message to the batch being filled, with copies of its texts.
  void add(const MessageText& message, std::int64_t offset) {
    auto& texts = _texts->texts;
    _batch->messages.push_back(
        {texts.copy(message.created_at), {texts.copy(message.message.body)}});
    if (_withOffsets) _batch->offsets.push_back(offset);
  }
  // Hands the batch being filled over, if any, whatever its size (see
  // CategoryWorkers::handOver).
  void handOver();

 private:
  using Places = std::counting_semaphore<kPagesInFlight>;

  bool startBatch(std::size_t size);
  void makeRoom(std::size_t size);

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
