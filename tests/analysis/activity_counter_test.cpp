#include "analysis/activity_counter.h"

#include <gtest/gtest.h>

#include "models/category.h"

namespace velorin::analysis {
namespace {

using Categories = std::vector<std::shared_ptr<const EmoteCategory>>;

std::shared_ptr<const EmoteCategory> category(const std::string& type) {
  return std::make_shared<models::Category>(type, 111);
}

TEST(ActivityCounterTest, CountsCommentsAndEachCategorysEmoteMessagesPerBucket) {
  const Categories categories = {category("hype"), category("laugh")};
  ActivityCounter counter(categories, 25);
  // 25 falls into the last bucket; 26 and -1 lie outside the VOD and are not counted.
  for (const std::int64_t offset : {0, 9, 10, 12, 15, 20, 25, 26, -1})
    counter.count(offset);
  for (const std::int64_t offset : {10, 25, 26, -1})
    counter.categoryCounts(0).count(offset);
  for (const std::int64_t offset : {0, 9, 10, 20})
    counter.categoryCounts(1).count(offset);
  EXPECT_EQ(
      counter.activity(categories),
      (results::VideoActivity{10, 25, {2, 3, 2}, {{"hype", {0, 1, 1}}, {"laugh", {2, 1, 1}}}}));
  // A category that is gone by the time of writing is left out.
  EXPECT_EQ(counter.activity({categories[1]}),
            (results::VideoActivity{10, 25, {2, 3, 2}, {{"laugh", {2, 1, 1}}}}));
}

TEST(ActivityCounterTest, AVideoWithoutCategoriesOrLengthStillHasItsRecord) {
  ActivityCounter withoutCategories({}, 10);
  withoutCategories.count(10);
  EXPECT_EQ(withoutCategories.activity({}), (results::VideoActivity{10, 10, {1}, {}}));
  const auto laugh = category("laugh");
  ActivityCounter empty({laugh}, 0);
  empty.count(0);
  empty.categoryCounts(0).count(0);
  EXPECT_EQ(empty.activity({laugh}), (results::VideoActivity{10, 0, {}, {{"laugh", {}}}}));
}

// A chat file may give its length only after its comments: the growing counter, told the
// length at the end, must answer what a counter made with that length answers.
TEST(ActivityCounterTest, AGrowingCounterToldTheLengthAtTheEndCountsAsAFixedOne) {
  const Categories categories = {category("laugh")};
  // Offsets of comments, and whether each is an emote message.
  const std::vector<std::pair<std::int64_t, bool>> comments = {
      {0, true}, {9, false}, {10, true}, {19, true}, {20, false}, {24, true}, {31, true}};
  for (const std::int64_t length : {0, 9, 10, 19, 20, 24, 25, 30, 31, 60}) {
    ActivityCounter fixed(categories, length);
    ActivityCounter growing(categories);
    for (const auto& [offset, emoteMessage] : comments) {
      for (auto* counter : {&fixed, &growing}) {
        counter->count(offset);
        if (emoteMessage) counter->categoryCounts(0).count(offset);
      }
    }
    EXPECT_EQ(growing.activity(categories, length), fixed.activity(categories)) << length;
  }
  // Comments beyond the longest length a growing counter takes are not counted.
  ActivityCounter growing(categories);
  for (const std::int64_t offset : {ActivityCounter::kLongestGrowing + 1, std::int64_t{5}}) {
    growing.count(offset);
    growing.categoryCounts(0).count(offset);
  }
  EXPECT_EQ(growing.activity(categories, 10),
            (results::VideoActivity{10, 10, {1}, {{"laugh", {1}}}}));
}

}  // namespace
}  // namespace velorin::analysis
