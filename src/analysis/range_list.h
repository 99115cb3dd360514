#pragma once

#include <vector>

#include "common/highlight_range.h"

namespace velorin::analysis {

// Where a burst detector records its ranges: appending, and the merge step that replaces
// the range recorded last (both in one step, so no reader sees the list without either).
class RangeSink {
 public:
  virtual void addTimestamp(const common::HighlightRange& range) = 0;
  // Removes the last recorded range and appends `range`; with none recorded it appends.
  virtual void replaceLastTimestamp(const common::HighlightRange& range) = 0;

 protected:
  ~RangeSink() = default;
};

// The distinct ranges of `ranges`, ascending by start and then by end.
std::vector<common::HighlightRange> distinctSorted(std::vector<common::HighlightRange> ranges);

// A range list of one analysis job's worker: the job reads it only after the worker has
// ended, so it needs no lock. Keeping each job's ranges apart from the category's lets two
// jobs on one channel run without mixing or clearing each other's ranges.
class RangeList final : public RangeSink {
 public:
  void addTimestamp(const common::HighlightRange& range) override { _ranges.push_back(range); }
  void replaceLastTimestamp(const common::HighlightRange& range) override;
  std::vector<common::HighlightRange> getTimestamps() const { return distinctSorted(_ranges); }

 private:
  std::vector<common::HighlightRange> _ranges;
};

}  // namespace velorin::analysis
