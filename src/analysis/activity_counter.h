#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/emote_category.h"
#include "results/video_activity.h"

namespace velorin::analysis {

// Counts a VOD's analysed chat per bucket of 10 seconds: every comment, and per category
// the comments that use at least one of its emotes. The thread that hands the comments on
// counts them all; each category's emote messages are counted by that category's worker,
// from its burst detector's own test, so the curves and the ranges tell the same story and
// the counts of a category belong to one thread.
class ActivityCounter {
 public:
  static constexpr std::int64_t kBucketSeconds = 10;

  // Counts of a VOD whose length a growing counter accepts at most (a week; Twitch keeps
  // VODs of up to two days): its memory stays small whatever a chat file claims.
  static constexpr std::int64_t kLongestGrowing = 7 * 24 * 3600;

 private:
  // Where a count at a given offset goes: a bucket, or a second of a growing counter.
  struct Slots {
    std::int64_t duration = 0;
    bool growing = false;  // then the counts are per second and grow with the offsets
    std::size_t buckets = 0;

    // Counts `offset` in `counts`; one outside the VOD is not counted.
    void count(std::vector<std::int64_t>& counts, std::int64_t offset) const;
  };

 public:
  // The emote messages of one category: counted by one thread, read once it has ended.
  class CategoryCounts {
   public:
    // Counts an emote message `offset` seconds into the VOD; one outside it is not counted.
    void count(std::int64_t offset) { _slots.count(_counts, offset); }

   private:
    friend class ActivityCounter;
    CategoryCounts(Slots slots, std::shared_ptr<const EmoteCategory> category)
        : _slots(slots), _category(std::move(category)), _counts(slots.buckets) {}

    Slots _slots;
    std::shared_ptr<const EmoteCategory> _category;
    std::vector<std::int64_t> _counts;
  };

  // Buckets cover [0, duration]: a comment at the very end falls into the last one.
  ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                  std::int64_t duration);
  // For a VOD whose length is known only after its last comment (a chat file that gives
  // it at its end, or not at all): counts per second that grow with the comments, up to
  // kLongestGrowing seconds; `activity` then takes the length and makes the buckets.
  explicit ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories);

  // Counts a comment `offset` seconds into the VOD. One outside the VOD is not counted.
  void count(std::int64_t offset) { _slots.count(_total, offset); }

  // The emote message counts of the category given at `index` on construction.
  CategoryCounts& categoryCounts(std::size_t index) { return _categories.at(index); }

  // The counts so far of those counted categories that are among `categories` (the ones a
  // job still has when it writes), under their type names.
  results::VideoActivity activity(
      const std::vector<std::shared_ptr<const EmoteCategory>>& categories) const;
  // The same, for a VOD of `duration` seconds: the counts as a counter made with that
  // duration would have them (comments after the end left out).
  results::VideoActivity activity(
      const std::vector<std::shared_ptr<const EmoteCategory>>& categories,
      std::int64_t duration) const;

 private:
  ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories, Slots slots);

  static std::size_t bucketsFor(std::int64_t duration);
  static std::vector<std::int64_t> bucketed(const std::vector<std::int64_t>& perSecond,
                                            std::int64_t duration);

  Slots _slots;
  std::vector<std::int64_t> _total;
  std::vector<CategoryCounts> _categories;
};

}  // namespace velorin::analysis
