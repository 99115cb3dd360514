#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/emote_category.h"
#include "results/video_activity.h"

namespace velorin::analysis {

// Counts a VOD's analysed chat per bucket of 10 seconds: every comment, and per category
// the comments that use at least one of its emotes. A comment is an emote message of a
// category exactly when its burst detector takes it for one (the same word split and
// emote test), so the curves and the ranges tell the same story. Used by one thread.
class ActivityCounter {
 public:
  static constexpr std::int64_t kBucketSeconds = 10;

  // Counts of a VOD whose length a growing counter accepts at most (a week; Twitch keeps
  // VODs of up to two days): its memory stays small whatever a chat file claims.
  static constexpr std::int64_t kLongestGrowing = 7 * 24 * 3600;

  // Buckets cover [0, duration]: a comment at the very end falls into the last one.
  ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                  std::int64_t duration);
  // For a VOD whose length is known only after its last comment (a chat file that gives
  // it at its end, or not at all): counts per second that grow with the comments, up to
  // kLongestGrowing seconds; `activity` then takes the length and makes the buckets.
  explicit ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories);

  // Counts a comment `offset` seconds into the VOD. One outside the VOD is not counted.
  void count(std::int64_t offset, std::string_view body);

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
  static std::size_t bucketsFor(std::int64_t duration);
  static std::vector<std::int64_t> bucketed(const std::vector<std::int64_t>& perSecond,
                                            std::int64_t duration);

  struct CategoryCounts {
    std::shared_ptr<const EmoteCategory> category;
    std::vector<std::int64_t> counts;
  };

  std::int64_t _duration;
  bool _growing = false;  // then the lists below count per second, not per bucket
  std::vector<std::int64_t> _total;
  std::vector<CategoryCounts> _categories;
};

}  // namespace velorin::analysis
