#include "analysis/page_batches.h"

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
  handOver();
  while (!_places->try_acquire_for(kFailureLook)) {
    if (_stopRequested && _stopRequested()) return false;
    _workers.throwIfOneFailed();
  }
  _texts = std::make_shared<Texts>(_places);
  _batch = std::make_shared<CategoryWorkers::Batch>(CategoryWorkers::Batch{_texts, {}, {}});
  _batch->messages.reserve(size);
  if (_withOffsets) _batch->offsets.reserve(size);
  return true;
}

void PageBatches::handOver() {
  if (!_batch) return;
  // The batch's texts go with it: its place comes free once the workers are done with it.
  _texts.reset();
  _workers.handOver(std::exchange(_batch, nullptr));
}

}  // namespace velorin::analysis
