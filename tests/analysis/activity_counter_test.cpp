#include "analysis/activity_counter.h"

#include <gtest/gtest.h>

#include "models/category.h"

namespace velorin::analysis {
namespace {

using Categories = std::vector<std::shared_ptr<const EmoteCategory>>;

std::shared_ptr<const EmoteCategory> category(const std::string& type,
                                              const std::vector<std::string>& emotes) {
  auto made = std::make_shared<models::Category>(type, 111);
  for (const auto& emote : emotes)
    made->addEmote(emote);
  return made;
}

TEST(ActivityCounterTest, CountsEveryCommentAndEachCategorysEmoteMessagesPerBucket) {
  const Categories categories = {category("hype", {"PogChamp"}),
                                 category("laugh", {"KEKW", "LUL"})};
  ActivityCounter counter(categories, 25);
  const struct {
    std::int64_t offset;
    const char* body;
  } comments[] = {
      {0, "KEKW"},
      {9, "KEKW LUL KEKW"},        // several emotes of one category: counted once
      {10, "PogChamp\u3000KEKW"},  // any Unicode white space separates words
      {12, "kekw"},                // emotes match case-sensitively
      {15, "KEKWLUL"},             // only whole words match
      {20, "  LUL\t"},
      {25, "PogChamp"},  // at the very end: the last bucket
      {26, "PogChamp"},  // after the end: not counted
      {-1, "PogChamp"},  // before the start: not counted
  };
  for (const auto& comment : comments)
    counter.count(comment.offset, comment.body);
  EXPECT_EQ(
      counter.activity(categories),
      (results::VideoActivity{10, 25, {2, 3, 2}, {{"hype", {0, 1, 1}}, {"laugh", {2, 1, 1}}}}));
  // A category that is gone by the time of writing is left out.
  EXPECT_EQ(counter.activity({categories[1]}),
            (results::VideoActivity{10, 25, {2, 3, 2}, {{"laugh", {2, 1, 1}}}}));
}

TEST(ActivityCounterTest, AVideoWithoutCategoriesOrLengthStillHasItsRecord) {
  ActivityCounter withoutCategories({}, 10);
  withoutCategories.count(10, "hello");
  EXPECT_EQ(withoutCategories.activity({}), (results::VideoActivity{10, 10, {1}, {}}));
  const auto laugh = category("laugh", {"KEKW"});
  ActivityCounter empty({laugh}, 0);
  empty.count(0, "KEKW");
  EXPECT_EQ(empty.activity({laugh}), (results::VideoActivity{10, 0, {}, {{"laugh", {}}}}));
}

// A chat file may give its length only after its comments: the growing counter, told the
// length at the end, must answer what a counter made with that length answers.
TEST(ActivityCounterTest, AGrowingCounterToldTheLengthAtTheEndCountsAsAFixedOne) {
  const Categories categories = {category("laugh", {"KEKW"})};
  const std::vector<std::pair<std::int64_t, const char*>> comments = {
      {0, "KEKW"}, {9, "hi"}, {10, "KEKW"}, {19, "KEKW"}, {20, "hi"}, {24, "KEKW"}, {31, "KEKW"}};
  for (const std::int64_t length : {0, 9, 10, 19, 20, 24, 25, 30, 31, 60}) {
    ActivityCounter fixed(categories, length);
    ActivityCounter growing(categories);
    for (const auto& [offset, body] : comments) {
      fixed.count(offset, body);
      growing.count(offset, body);
    }
    EXPECT_EQ(growing.activity(categories, length), fixed.activity(categories)) << length;
  }
  // Comments beyond the longest length a growing counter takes are not counted.
  ActivityCounter growing(categories);
  growing.count(ActivityCounter::kLongestGrowing + 1, "KEKW");
  growing.count(5, "KEKW");
  EXPECT_EQ(growing.activity(categories, 10),
            (results::VideoActivity{10, 10, {1}, {{"laugh", {1}}}}));
}

}  // namespace
}  // namespace velorin::analysis
