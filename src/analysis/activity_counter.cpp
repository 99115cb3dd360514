#include "analysis/activity_counter.h"

#include <algorithm>

namespace velorin::analysis {

std::size_t ActivityCounter::bucketsFor(std::int64_t duration) {
  return static_cast<std::size_t>(duration > 0 ? (duration + kBucketSeconds - 1) / kBucketSeconds
                                               : 0);
}

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                                 std::int64_t duration)
    : _duration(duration), _total(bucketsFor(duration)) {
  _categories.reserve(categories.size());
  for (auto& category : categories)
    _categories.push_back({std::move(category), std::vector<std::int64_t>(_total.size())});
}

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories)
    : ActivityCounter(std::move(categories), 0) {
  _duration = kLongestGrowing;
  _growing = true;
}

void ActivityCounter::count(std::int64_t offset, std::string_view body) {
  if (offset < 0 || offset > _duration) return;
  std::size_t slot = 0;
  if (_growing) {
    slot = static_cast<std::size_t>(offset);
    if (slot >= _total.size()) {
      _total.resize(slot + 1);
      for (auto& entry : _categories)
        entry.counts.resize(slot + 1);
    }
  } else {
    if (_total.empty()) return;
    slot = std::min(static_cast<std::size_t>(offset / kBucketSeconds), _total.size() - 1);
  }
  ++_total[slot];
  for (auto& [category, counts] : _categories) {
    if (category->checkIfAnyWordIsEmote(body)) ++counts[slot];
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

// Counts per second as buckets of a VOD of `duration` seconds, exactly as a counter made
// with that duration counts them: a comment at the very end in the last bucket, later ones
// left out.
std::vector<std::int64_t> ActivityCounter::bucketed(const std::vector<std::int64_t>& perSecond,
                                                    std::int64_t duration) {
  std::vector<std::int64_t> buckets(bucketsFor(duration));
  if (buckets.empty()) return buckets;
  const auto seconds = std::min(perSecond.size(), static_cast<std::size_t>(duration) + 1);
  for (std::size_t second = 0; second < seconds; ++second)
    buckets[std::min(second / kBucketSeconds, buckets.size() - 1)] += perSecond[second];
  return buckets;
}

results::VideoActivity ActivityCounter::activity(
    const std::vector<std::shared_ptr<const EmoteCategory>>& categories,
    std::int64_t duration) const {
  auto activity = this->activity(categories);
  if (!_growing) return activity;
  activity.duration = std::max<std::int64_t>(duration, 0);
  activity.total = bucketed(activity.total, activity.duration);
  for (auto& entry : activity.categories)
    entry.second = bucketed(entry.second, activity.duration);
  return activity;
}

}  // namespace velorin::analysis
