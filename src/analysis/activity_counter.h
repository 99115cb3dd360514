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

  // Buckets cover [0, duration]: a comment at the very end falls into the last one.
  ActivityCounter(std::vector<std::shared_ptr<const EmoteCategory>> categories,
                  std::int64_t duration);

  // Counts a comment `offset` seconds into the VOD. One outside the VOD is not counted.
  void count(std::int64_t offset, std::string_view body);

  // The counts so far of those counted categories that are among `categories` (the ones a
  // job still has when it writes), under their type names.
  results::VideoActivity activity(
      const std::vector<std::shared_ptr<const EmoteCategory>>& categories) const;

 private:
  struct CategoryCounts {
    std::shared_ptr<const EmoteCategory> category;
    std::vector<std::int64_t> counts;
  };

  std::int64_t _duration;
  std::vector<std::int64_t> _total;
  std::vector<CategoryCounts> _categories;
};

}  // namespace velorin::analysis
