/*
 * Turns comment offsets into activity curves, one for all chat and one per category. A counter
 * made with a duration fills 10-second buckets directly; a growing one counts per second and makes
 * buckets only when `activity` is given the length. Both ways treat the VOD's end alike, so they
 * yield the same curves.
 */
#include "analysis/activity_counter.h"

#include <algorithm>

namespace velorin::analysis {

// Rounds up so that a partial last bucket exists: 25 seconds give (25 + 9) / 10 = 3 buckets.
std::size_t ActivityCounter::bucketsFor(std::int64_t duration) {
  return static_cast<std::size_t>(duration > 0 ? (duration + kBucketSeconds - 1) / kBucketSeconds
                                               : 0);
}

void ActivityCounter::Slots::count(std::vector<std::int64_t>& counts, std::int64_t offset) const {
  if (offset < 0 || offset > duration) return;
  if (growing) {
    const auto second = static_cast<std::size_t>(offset);
    // The offset check above bounds this growth to `duration` + 1 entries.
    if (second >= counts.size()) counts.resize(second + 1);
    ++counts[second];
  } else if (buckets > 0) {
    // The clamp serves the very end: with 30 seconds and 3 buckets, offset 30 gives index 3 and is
    // counted in bucket 2.
    ++counts[std::min(static_cast<std::size_t>(offset / kBucketSeconds), buckets - 1)];
  }
}

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                                 Slots slots)
    : _slots(slots), _total(slots.buckets) {
  _categories.reserve(categories.size());
  for (auto& category : categories)
    _categories.push_back(CategoryCounts(slots, std::move(category)));
}

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                                 std::int64_t duration)
    : ActivityCounter(std::move(categories), Slots{duration, false, bucketsFor(duration)}) {}

ActivityCounter::ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories)
    : ActivityCounter(std::move(categories), Slots{kLongestGrowing, true, 0}) {}

results::VideoActivity ActivityCounter::activity(
    const std::vector<std::shared_ptr<const EmoteCategory>>& categories) const {
  results::VideoActivity activity{kBucketSeconds, _slots.duration, _total, {}};
  for (const auto& entry : _categories) {
    // Matches by pointer, not by type name, and keeps the order given on construction.
    if (std::find(categories.begin(), categories.end(), entry._category) != categories.end())
      activity.categories.emplace_back(entry._category->getType(), entry._counts);
  }
  return activity;
}

// Counts per second as buckets of a VOD of `duration` seconds, exactly as a counter made
// with that duration counts them: a comment at the very end in the last bucket, later ones
// left out.
std::vector<std::int64_t> ActivityCounter::bucketed(const std::vector<std::int64_t>& perSecond,
                                                    std::int64_t duration) {
  std::vector<std::int64_t> buckets(bucketsFor(duration));
  // Without buckets, `size() - 1` below would wrap around.
  if (buckets.empty()) return buckets;
  // The extra one keeps the second equal to `duration`: for 25, seconds 0 to 25 count and 26 is
  // dropped.
  const auto seconds = std::min(perSecond.size(), static_cast<std::size_t>(duration) + 1);
  for (std::size_t second = 0; second < seconds; ++second)
    buckets[std::min(second / kBucketSeconds, buckets.size() - 1)] += perSecond[second];
  return buckets;
}

results::VideoActivity ActivityCounter::activity(
    const std::vector<std::shared_ptr<const EmoteCategory>>& categories,
    std::int64_t duration) const {
  auto activity = this->activity(categories);
  // A counter with fixed buckets ignores the `duration` passed here.
  if (!_slots.growing) return activity;
  activity.duration = std::max<std::int64_t>(duration, 0);
  activity.total = bucketed(activity.total, activity.duration);
  for (auto& entry : activity.categories)
    entry.second = bucketed(entry.second, activity.duration);
  return activity;
}

}  // namespace velorin::analysis
