#include "analysis/activity_counter.h"

#include <algorithm>

namespace velorin::analysis {

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                                 std::int64_t duration)
    : _duration(duration),
      _total(static_cast<std::size_t>(
          duration > 0 ? (duration + kBucketSeconds - 1) / kBucketSeconds : 0)) {
  _categories.reserve(categories.size());
  for (auto& category : categories)
    _categories.push_back({std::move(category), std::vector<std::int64_t>(_total.size())});
}

void ActivityCounter::count(std::int64_t offset, std::string_view body) {
  if (offset < 0 || offset > _duration || _total.empty()) return;
  const auto bucket =
      std::min(static_cast<std::size_t>(offset / kBucketSeconds), _total.size() - 1);
  ++_total[bucket];
  for (auto& [category, counts] : _categories) {
    if (category->checkIfAnyWordIsEmote(body)) ++counts[bucket];
  }
}

results::VideoActivity ActivityCounter::activity(
    const std::vector<std::shared_ptr<const EmoteCategory>>& categories) const {
  results::VideoActivity activity{kBucketSeconds, _duration, _total, {}};
  for (const auto& [category, counts] : _categories) {
    if (std::find(categories.begin(), categories.end(), category) != categories.end())
      activity.categories.emplace_back(category->getType(), counts);
  }
  return activity;
}

}  // namespace velorin::analysis
