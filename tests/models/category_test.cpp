/*
 * Checks a Category as a plain value, without services or files: its set of emote codes, its list
 * of time ranges and the text it prints. Codes are matched exactly but listed by their lower-case
 * form. Ranges are kept in the order they were added, and getTimestamps() gives a sorted view
 * without duplicates, so the last range added need not be the last one shown.
 */
#include "models/category.h"
#include "support/console_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velorin::models {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

common::LocalTime at(int seconds) {
  return common::LocalTime(std::chrono::seconds(seconds));
}
common::HighlightRange range(int start, int end) {
  return {at(start), at(end)};
}

TEST(Category, NewCategoryKeepsItsNamesAndIsEmpty) {
  Category category("laugh", 71092938);
  EXPECT_EQ(category.getType(), "laugh");
  EXPECT_EQ(category.getChannelId(), 71092938);
  EXPECT_THAT(category.getEmotes(), IsEmpty());
  EXPECT_THAT(category.getTimestamps(), IsEmpty());
  category.setType("hype");
  EXPECT_EQ(category.getType(), "hype");
}

TEST(Category, ListIsOrderedByLowerCaseForm) {
  // Plain byte order would give KEKW, Kappa, LUL, kekHeim in the second case. By lower-case form,
  // "kekheim" comes before "kekw" and both before "lul".
  const struct {
    std::vector<std::string> codes;
    std::vector<std::string> ordered;
  } cases[] = {
      {{"b", "A", "c"}, {"A", "b", "c"}},
      {{"LUL", "KEKW", "Kappa", "kekHeim"}, {"Kappa", "kekHeim", "KEKW", "LUL"}},
      // Accented capitals sort by their small letter, after ASCII letters.
      {{"Émote", "zed", "élan"}, {"zed", "élan", "Émote"}},
      // Greek and Cyrillic capitals lower-case before comparing (ж is U+0436, ё U+0451).
      {{"Ωmega", "αlpha", "Жук", "ёж"}, {"αlpha", "Ωmega", "Жук", "ёж"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    Category category("laugh", 1);
    category.setEmotes(c.codes);
    EXPECT_EQ(category.getSortedEmotes(), c.ordered);
  }
}

TEST(Category, MembershipIsExactAndCaseSensitive) {
  Category category("laugh", 1);
  category.addEmote("KEKW");
  EXPECT_TRUE(category.checkIfEmoteExists("KEKW"));
  EXPECT_FALSE(category.checkIfEmoteExists("kekw"));
  EXPECT_FALSE(category.checkIfEmoteExists("KEK"));
  EXPECT_FALSE(category.checkIfEmoteExists("KEKW "));
  EXPECT_TRUE(category.checkIfAnyWordIsEmote("hi kekw KEKW"));
  // The ideographic space U+3000 and the tab separate words too, so KEKW is found between them.
  EXPECT_TRUE(category.checkIfAnyWordIsEmote("\u3000KEKW\t"));
  EXPECT_FALSE(category.checkIfAnyWordIsEmote("hi kekw KEKWW"));
  EXPECT_FALSE(category.checkIfAnyWordIsEmote(" \u00A0 "));
}

TEST(Category, AddingAPresentCodeChangesNothing) {
  Category category("laugh", 1);
  category.addEmote("LUL");
  category.addEmote("LUL");
  EXPECT_THAT(category.getEmotes(), ElementsAre("LUL"));
}

TEST(Category, SetEmotesReplacesTheSetAndAnnouncesIt) {
  Category category("laugh", 1);
  category.addEmote("LUL");
  velorin::testing::ConsoleCapture printed;
  // The repeated KEKW collapses into one entry, and the earlier LUL is gone.
  category.setEmotes({"KEKW", "OMEGALUL", "KEKW"});
  EXPECT_THAT(category.getEmotes(), UnorderedElementsAre("KEKW", "OMEGALUL"));
  category.setEmotes({});
  // One line for each of the two setEmotes calls: the empty list is announced as well.
  EXPECT_EQ(printed.text(), "Set emotes!\nSet emotes!\n");
  EXPECT_THAT(category.getEmotes(), IsEmpty());

  category.addEmote("LUL");
  category.clearEmotes();
  EXPECT_THAT(category.getEmotes(), IsEmpty());
}

TEST(Category, TimestampsAreDistinctAndSorted) {
  Category category("laugh", 1);
  category.addTimestamp(range(50, 60));
  category.addTimestamp(range(10, 30));
  category.addTimestamp(range(50, 60));
  category.addTimestamp(range(10, 20));
  // Ordered by start and then by end, so 10-20 comes before 10-30.
  EXPECT_THAT(category.getTimestamps(), ElementsAre(range(10, 20), range(10, 30), range(50, 60)));
  // The stored list keeps its duplicates and order.
  category.replaceLastTimestamp(range(5, 25));
  // The last range added was 10-20, not 50-60, so 5-25 takes the place of 10-20. Had the list been
  // stored sorted, 50-60 would have been replaced.
  EXPECT_THAT(category.getTimestamps(), ElementsAre(range(5, 25), range(10, 30), range(50, 60)));
  category.clearTimestamps();
  EXPECT_THAT(category.getTimestamps(), IsEmpty());
}

TEST(Category, ReplacingTheLastOfNoRangesOnlyAppends) {
  Category category("laugh", 1);
  category.replaceLastTimestamp(range(1, 2));
  EXPECT_THAT(category.getTimestamps(), ElementsAre(range(1, 2)));
}

}  // namespace
}  // namespace velorin::models
