/*
 * Sorts before unique, which drops only neighbouring equals, and replaces the newest recorded
 * range by popping it, when there is one, before appending.
 */
#include "models/range_list.h"

#include <algorithm>

namespace velorin::models {

std::vector<HighlightRange> distinctSorted(std::vector<HighlightRange> ranges) {
  std::sort(ranges.begin(), ranges.end());
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
  return ranges;
}

void RangeList::replaceLastTimestamp(const HighlightRange& range) {
  if (!_ranges.empty()) _ranges.pop_back();
  _ranges.push_back(range);
}

}  // namespace velorin::models
