/*
 * Sorts and deduplicates highlight ranges, and swaps the last recorded range for a new one.
 */
#include "analysis/range_list.h"

#include <algorithm>

namespace velorin::analysis {

std::vector<common::HighlightRange> distinctSorted(std::vector<common::HighlightRange> ranges) {
  std::sort(ranges.begin(), ranges.end());
  // std::unique drops only neighbouring equals, so the sort must come first.
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  return ranges;
}

void RangeList::replaceLastTimestamp(const common::HighlightRange& range) {
  if (!_ranges.empty()) _ranges.pop_back();
  _ranges.push_back(range);
}

}  // namespace velorin::analysis
