#pragma once

#include <vector>

#include "models/highlight_range.h"

namespace velorin::models {

// Where a burst detector records its ranges: appending, and the merge step that replaces
// the range recorded last (both in one step, so no reader sees the list without either).
class RangeSink {
 public:
  virtual void addTimestamp(const HighlightRange& range) = 0;
  // Removes the last recorded range and appends `range`; with none recorded it appends.
  virtual void replaceLastTimestamp(const HighlightRange& range) = 0;

 protected:
  ~RangeSink() = default;
};

// The distinct ranges of `ranges`, ascending by start and then by end.
std::vector<HighlightRange> distinctSorted(std::vector<HighlightRange> ranges);

// A range list of one analysis job's worker: the job reads it only after the worker has
// ended, so it needs no lock. Keeping each job's ranges apart from the category's lets two
// jobs on one channel run without mixing or clearing each other's ranges.
class RangeList final : public RangeSink {
 public:
  void addTimestamp(const HighlightRange& range) override { _ranges.push_back(range); }
  void replaceLastTimestamp(const HighlightRange& range) override;
  std::vector<HighlightRange> getTimestamps() const { return distinctSorted(_ranges); }

 private:
  std::vector<HighlightRange> _ranges;
};

}  // namespace velorin::models
