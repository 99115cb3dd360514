#include "analysis/page_batches.h"

#include <algorithm>
#include <chrono>

namespace velorin::analysis {
namespace {

// How often a reader that waits for a free place looks whether it is asked to stop and
// whether a worker failed.
constexpr std::chrono::milliseconds kFailureLook{10};

}  // namespace

PageBatches::PageBatches(CategoryWorkers& workers, bool withOffsets,
                         std::function<bool()> stopRequested)
    : _workers(workers),
      _withOffsets(withOffsets),
      _stopRequested(std::move(stopRequested)),
      _places(std::make_shared<Places>(kPagesInFlight)) {}

bool PageBatches::startPage(std::size_t size) {
  if (!_batch || _batch->messages.size() >= kBatchMessages) return startBatch(size);
  makeRoom(size);
  return true;
}

bool PageBatches::startBatch(std::size_t size) {
  handOver();
  while (!_places->try_acquire_for(kFailureLook)) {
    if (_stopRequested && _stopRequested()) return false;
    _workers.throwIfOneFailed();
  }
  _texts = std::make_shared<Texts>(_places);
  _batch = std::make_shared<CategoryWorkers::Batch>(CategoryWorkers::Batch{_texts, {}, {}});
  makeRoom(kBatchMessages + size);
  return true;
}

// Room for `size` more messages, growing the batch's lists at least twofold when they must
// grow, so that a batch of many small pages is not copied over at every page.
void PageBatches::makeRoom(std::size_t size) {
  auto& messages = _batch->messages;
  const std::size_t needed = messages.size() + size;
  if (needed <= messages.capacity()) return;
  const std::size_t capacity = std::max(needed, 2 * messages.capacity());
  messages.reserve(capacity);
  if (_withOffsets) _batch->offsets.reserve(capacity);
}

void PageBatches::handOver() {
  if (!_batch) return;
  // The batch's texts go with it: its place comes free once the workers are done with it.
  _texts.reset();
  _workers.handOver(std::exchange(_batch, nullptr));
}

}  // namespace velorin::analysis
