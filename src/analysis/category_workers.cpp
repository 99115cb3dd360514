/*
 * Runs one detector thread per category and keeps each thread beside the category it reads and the
 * range list it fills. A batch goes to all the queues before failures are looked for. The ranges
 * are whole only once drain has closed the queues and joined the threads.
 */
#include "analysis/category_workers.h"

#include <algorithm>

namespace velorin::analysis {

void CategoryWorkers::start(EmoteCategories categories) {
  std::stable_sort(categories.begin(), categories.end(),
                   [](const auto& a, const auto& b) { return a->getType() < b->getType(); });
  for (auto& category : categories) {
    // The worker keeps references to the category and the list; both live on the heap, so moving
    // the entry into the vector leaves them valid.
    Entry worker{std::move(category), std::make_unique<RangeList>(), nullptr};
    worker.thread = std::make_unique<Worker>(*worker.category, *worker.ranges);
    worker.thread->start();
    _workers.push_back(std::move(worker));
  }
}

EmoteCategories CategoryWorkers::categories() const {
  EmoteCategories categories;
  for (const auto& worker : _workers)
    categories.push_back(worker.category);
  return categories;
}

void CategoryWorkers::countInto(ActivityCounter& activity) {
  for (std::size_t i = 0; i < _workers.size(); ++i)
    _workers[i].thread->countEmoteMessages(activity.categoryCounts(i));
}

void CategoryWorkers::handOver(std::shared_ptr<const Batch> batch) {
  for (auto& worker : _workers)
    worker.thread->addBatch(batch);
  throwIfOneFailed();
}

void CategoryWorkers::throwIfOneFailed() const {
  for (const auto& worker : _workers) {
    if (worker.thread->failed()) throw WorkerFailure(worker.thread->failureReason());
  }
}

void CategoryWorkers::drain() {
  // All threads are joined before any outcome is checked, so a throw leaves none running.
  for (auto& worker : _workers) {
    worker.thread->addToQueue(nullptr);
    worker.thread->join();
  }
  // A joined worker that has not finished stopped early (see CategoryThread).
  for (const auto& worker : _workers) {
    if (!worker.thread->finished()) throw WorkerFailure(worker.thread->failureReason());
  }
}

std::vector<common::HighlightRange> CategoryWorkers::rangesOf(const EmoteCategory& category) const {
  for (const auto& worker : _workers) {
    // Matched by address: another object of the same type finds nothing.
    if (worker.category.get() == &category) return worker.ranges->getTimestamps();
  }
  return {};
}

}  // namespace velorin::analysis
