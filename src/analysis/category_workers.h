#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis/activity_counter.h"
#include "analysis/category_thread.h"
#include "analysis/chat_message.h"
#include "analysis/emote_category.h"
#include "analysis/range_list.h"
#include "common/highlight_range.h"

namespace velorin::analysis {

// A category worker stopped before the end of the chat: its ranges come from a partial
// pass, so the job writes nothing.
class WorkerFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The category workers of one analysis: a thread per category, each running the burst
// detector of its category into a range list of its own, all handed the same batches of
// messages in the same order. Only the thread that owns the set calls it.
class CategoryWorkers {
 public:
  using Batch = MessageBatch<MessageText>;

  CategoryWorkers() = default;
  // Ends every worker still running.
  ~CategoryWorkers() = default;
  CategoryWorkers(const CategoryWorkers&) = delete;
  CategoryWorkers& operator=(const CategoryWorkers&) = delete;

  // Starts one worker per category, kept in type name order.
  void start(EmoteCategories categories);
  // The workers' categories, in their order.
  EmoteCategories categories() const;
  bool empty() const { return _workers.empty(); }

  // From the next batch on, each worker counts its category's emote messages in
  // `activity`, which must have been made with `categories()` and outlive the workers.
  void countInto(ActivityCounter& activity);

  // Hands a batch to every worker; throws WorkerFailure when one of them has failed.
  void handOver(std::shared_ptr<const Batch> batch);
  void throwIfOneFailed() const;
  // Sends every worker the end marker and waits for it to finish the chat; throws
  // WorkerFailure when one stopped early.
  void drain();
  // Ends the workers without waiting for them to finish, and drops their ranges.
  void end() { _workers.clear(); }

  // The ranges found for `category` (as given to `start`), none for another.
  std::vector<common::HighlightRange> rangesOf(const EmoteCategory& category) const;

 private:
  using Worker = CategoryThread<MessageText>;

  // One worker and the range list it records into.
  struct Entry {
    std::shared_ptr<const EmoteCategory> category;
    std::unique_ptr<RangeList> ranges;
    std::unique_ptr<Worker> thread;  // declared last: ends before the list goes
  };

  std::vector<Entry> _workers;
};

}  // namespace velorin::analysis
